#include "repair/report_text.h"

namespace {

constexpr std::string_view Separator = " -- ";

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
    case ReportKind::BadLine:
      // A file can hold millions of bad lines: this is the one path that must stay cheap.
      writer.Put(event.badLine.excerpt);
      writer.Put(Separator);
      writer.Put(event.badLine.reason);
      break;
    case ReportKind::Note:
      writer.Put(NoteText(event.note.kind));
      if (event.note.kind == NoteKind::GrewDuringRepair) {
        writer.PutNumber(event.note.bytes);
        writer.Put(" bytes during the repair; they are kept as they were");
      } else if (event.note.kind == NoteKind::BackupKept) {
        writer.Put(event.note.name);
      }
      break;
    case ReportKind::End:
      writer.Put(EndText(event.end.kind));
      writer.PutNumber(event.end.lines);
      writer.Put(" lines, ");
      writer.PutNumber(event.end.size / 1024);
      writer.Put("k, ");
      writer.PutNumber(event.end.milliseconds);
      writer.Put("ms");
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

std::string EscapeControls(std::string_view bytes) {
  std::string escaped;
  escaped.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\t' || (byte >= 0x20 && byte != 0x7F)) {
      escaped += c;
      continue;
    }
    escaped += '\\';
    switch (byte) {
      case '\a': escaped += 'a'; break;
      case '\b': escaped += 'b'; break;
      case '\n': escaped += 'n'; break;
      case '\v': escaped += 'v'; break;
      case '\f': escaped += 'f'; break;
      case '\r': escaped += 'r'; break;
      default:
        escaped += static_cast<char>('0' + (byte >> 6));
        escaped += static_cast<char>('0' + ((byte >> 3) & 7));
        escaped += static_cast<char>('0' + (byte & 7));
        break;
    }
  }
  return escaped;
}
