/*
 * Turns a repair event into its log line, and escapes text so that it stays on one line.
 * WriteLogLine switches on the event's kind, reads only the union member that kind names, and puts
 * fixed texts and the event's fields through a MessageWriter into the caller's buffer;
 * ComposeLogLine does the same into a Message of its own. The escaping is a separate path: the log
 * line takes excerpts and names unescaped. No state is kept between calls.
 */
#include "repair/report_text.h"

namespace {

constexpr std::string_view Separator = " -- ";

// For a note that carries a value this is only the text before it; WriteLogLine adds the value and
// the words after it, so such a kind needs a branch there too.
std::string_view NoteText(NoteKind kind) {
  switch (kind) {
    case NoteKind::Stopped:
      return "stopped, the rest is kept as it was";
    case NoteKind::GrewDuringRepair:
      return "the file grew by ";
    case NoteKind::NotText:
      return "not a text file, left as it was";
    case NoteKind::NoRecord:
      return "no DNS record in the file, left as it was";
    case NoteKind::BackupKept:
      return "backup kept as ";
    case NoteKind::Resuming:
      return "resuming a repair broken off at ";
    case NoteKind::BrokenOff:
      return "a repair of this file was broken off at ";
    case NoteKind::NoCrashRecord:
      return "no crash record -- ";
    case NoteKind::ForgetHint:
      return "tarnvel-cli --forget-broken ";
    case NoteKind::UntrustedRecord:
      return "ignored a crash record that another user owns or may write";
  }
  return "";
}

std::string_view EndText(EndKind kind) {
  switch (kind) {
    case EndKind::Finished:
      return "Finished. ";
    case EndKind::Stopped:
      return "Stopped. ";
    case EndKind::Checked:
      return "Checked. ";
  }
  return "";
}

constexpr char HexDigits[] = "0123456789ABCDEF";

// Appends the escape of a control byte (below 0x20 but tab, or DEL) to out.
void AppendControlEscape(std::string& out, unsigned char byte) {
  out += '\\';
  switch (byte) {
    case '\a': out += 'a'; break;
    case '\b': out += 'b'; break;
    case '\n': out += 'n'; break;
    case '\v': out += 'v'; break;
    case '\f': out += 'f'; break;
    case '\r': out += 'r'; break;
    default:
      // Three octal digits even for small values, so that a digit following in the text can't be
      // read as part of the escape: 0x1B gives 0, 3, 3.
      out += static_cast<char>('0' + (byte >> 6));
      out += static_cast<char>('0' + ((byte >> 3) & 7));
      out += static_cast<char>('0' + (byte & 7));
      break;
  }
}

// Takes an unsigned byte: as a signed char, a byte from 0x80 up would be negative and pass for one
// below 0x20.
bool IsControlByte(unsigned char byte) { return (byte < 0x20 && byte != '\t') || byte == 0x7F; }

// The length of the well-formed UTF-8 sequence of two bytes or more at text[at], with its code point in
// code; 0 when the bytes there are none (a lone continuation byte, an overlong form, a surrogate, a code
// point above U+10FFFF, a sequence cut short).
size_t Utf8SequenceAt(std::string_view text, size_t at, char32_t& code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte, which rules out the bad forms
  // 0xC0 and 0xC1 could only start overlong forms, 0x80 to 0xBF are continuation bytes, and leads
  // from 0xF5 up lie beyond U+10FFFF: they all end in the return of 0 below.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
    if (lead == 0xED) high = 0x9F;  // the surrogates U+D800 to U+DFFF
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // overlong below U+10000
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // Checked before the loop, which would otherwise read past the end of text. From here on a
  // return of 0 leaves a partial value in code, which the caller must ignore.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) return 0;
    // Each continuation byte adds six bits: E2 80 AE goes 0x2, 0x80, 0x202E.
    code = (code << 6) | (byte & 0x3F);
  }
  return length;
}

// Whether a code point would break a line, act as a control or reorder the text around it.
bool IsHiddenCharacter(char32_t code) {
  // These all lie below U+10000, which EscapeName relies on when it writes just four digits.
  return (code >= 0x80 && code <= 0x9F) || code == 0x200E || code == 0x200F || code == 0x2028 || code == 0x2029 ||
         (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

}  // namespace

Message ComposeLogLine(const RepairEvent& event) {
  Message message;
  message.length = WriteLogLine(event, message.text);
  return message;
}

size_t WriteLogLine(const RepairEvent& event, char* buffer) {
  MessageWriter writer(buffer);
  switch (event.kind) {
    case ReportKind::Opening:
      writer.Put("** ");
      writer.Put(event.opening.name);
      break;
    // The kept part and its mark are left out, so a salvaged line reads the same here as a dropped
    // one.
    case ReportKind::BadLine:
      // A file can hold millions of bad lines: this is the one path that must stay cheap.
      writer.Put(event.badLine.excerpt);
      writer.Put(Separator);
      writer.Put(event.badLine.reason);
      break;
    case ReportKind::Note:
      writer.Put(NoteText(event.note.kind));
      // Kinds that match no branch here are complete with NoteText alone.
      if (event.note.kind == NoteKind::GrewDuringRepair) {
        writer.PutNumber(event.note.bytes);
        writer.Put(" bytes during the repair; they are kept as they were");
      } else if (event.note.kind == NoteKind::BackupKept || event.note.kind == NoteKind::NoCrashRecord) {
        writer.Put(event.note.name);
      } else if (event.note.kind == NoteKind::Resuming || event.note.kind == NoteKind::BrokenOff) {
        // For these two kinds the bytes field holds a percent.
        writer.PutNumber(event.note.bytes);
        writer.Put(" %");
      } else if (event.note.kind == NoteKind::ForgetHint) {
        writer.Put(event.note.name);
        writer.Put(" drops the record");
      }
      break;
    case ReportKind::End:
      writer.Put(EndText(event.end.kind));
      writer.PutNumber(event.end.lines);
      writer.Put(" lines, ");
      // Rounds down: a file of 1023 bytes shows as 0k.
      writer.PutNumber(event.end.size / 1024);
      writer.Put("k, ");
      writer.PutNumber(event.end.milliseconds);
      writer.Put("ms");
      // Says that the check left the file alone; whether a repair would change it is in
      // event.end.changes, which the line doesn't show.
      if (event.end.kind == EndKind::Checked) writer.Put(", nothing changed");
      break;
    case ReportKind::Failure:
      writer.Put(event.failure.step);
      if (event.failure.systemText != nullptr) {
        writer.Put(Separator);
        writer.Put(event.failure.systemText);
      }
      break;
  }
  return writer.Finish();
}

// Works byte by byte without decoding, so C1 and bidirectional controls encoded in UTF-8 pass
// through; EscapeName catches those.
std::string EscapeControls(std::string_view bytes) {
  std::string escaped;
  escaped.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsControlByte(byte)) {
      AppendControlEscape(escaped, byte);
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string EscapeName(std::string_view name, InvalidUtf8 invalid) {
  std::string escaped;
  escaped.reserve(name.size());
  // The loop has no step of its own: each branch must move at forward, or it would never end.
  for (size_t at = 0; at < name.size();) {
    const auto byte = static_cast<unsigned char>(name[at]);
    if (byte < 0x80) {
      if (IsControlByte(byte)) {
        AppendControlEscape(escaped, byte);
      } else {
        escaped += name[at];
      }
      ++at;
      continue;
    }
    char32_t code = 0;
    const size_t length = Utf8SequenceAt(name, at, code);
    if (length == 0) {
      if (invalid == InvalidUtf8::Escaped) {
        escaped += "\\x";
        escaped += HexDigits[byte >> 4];
        escaped += HexDigits[byte & 0xF];
      } else {
        escaped += name[at];
      }
      // Skips only the one bad byte, so that decoding starts afresh at the next: C3 41 gives \xC3
      // and then a plain A.
      ++at;
    } else if (IsHiddenCharacter(code)) {
      escaped += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) escaped += HexDigits[(code >> shift) & 0xF];
      at += length;
    } else {
      escaped.append(name, at, length);
      at += length;
    }
  }
  return escaped;
}
