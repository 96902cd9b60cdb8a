// The reference model. Plain on purpose: every rule is written out as the format
// states it, one step after another, with no table, no shared helper and no in-place work.
#include "reference_model.h"

namespace model {
namespace {

// The byte at offset i, or zero at and past the end of the data.
unsigned char At(const std::string& data, size_t i) {
  if (i < data.size()) return static_cast<unsigned char>(data[i]);
  return 0;
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }

bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsStrictNameCharacter(unsigned char c) { return IsLetter(c) || IsDigit(c) || c == '-' || c == '.'; }

bool IsLaxNameCharacter(unsigned char c) {
  if (IsStrictNameCharacter(c)) return true;
  return c == '#' || c == '@' || c == '_' || c == '~' || c == '/' || c == '*';
}

bool IsNameCharacter(unsigned char c, bool strict) {
  if (strict) return IsStrictNameCharacter(c);
  return IsLaxNameCharacter(c);
}

Check Good(size_t length, size_t nameStart) {
  Check check;
  check.good = true;
  check.length = static_cast<uint32_t>(length);
  check.nameStart = static_cast<uint32_t>(nameStart);
  return check;
}

Check Bad(const char* reason, size_t nameStart) {
  Check check;
  check.good = false;
  check.length = 0;
  check.nameStart = static_cast<uint32_t>(nameStart);
  check.reason = reason;
  return check;
}

std::string Decimal(uint64_t value) { return std::to_string(value); }

}  // namespace

Check CheckLine(const std::string& data, size_t start, bool strict) {
  // Offsets below are from the line's first byte; p is the position.
  auto byte = [&](size_t offset) { return At(data, start + offset); };

  // Step 1: an empty line.
  if (byte(0) == '\r' && byte(1) == '\n') return Good(2, 0);
  if (byte(0) == '\n') return Good(1, 0);

  size_t p = 0;

  // Step 2: the initial number.
  size_t before = p;
  while (IsDigit(byte(p))) p = p + 1;
  if (p == before) return Bad("missing number at start", 0);

  // Step 3: blanks after it.
  before = p;
  while (IsBlank(byte(p))) p = p + 1;
  if (p == before) return Bad("missing space after initial number", 0);

  // Step 4: the IP number, four runs of digits, a dot after each of the first three.
  for (int run = 1; run <= 4; run = run + 1) {
    before = p;
    while (IsDigit(byte(p))) p = p + 1;
    if (p == before) return Bad("misformed ip number, missing digit", 0);
    if (run <= 3) {
      if (byte(p) != '.') return Bad("misformed ip number, missing dot", 0);
      p = p + 1;
    }
  }

  // Step 5: blanks after the IP number.
  before = p;
  while (IsBlank(byte(p))) p = p + 1;
  if (p == before) return Bad("missing space after ip", 0);

  // Step 6: the DNS name, or the unresolved mark standing alone.
  const size_t nameStart = p;
  if (byte(p) == '*') {
    p = p + 1;
  } else {
    before = p;
    while (IsNameCharacter(byte(p), strict)) p = p + 1;
    if (p == before) return Bad("missing dns name", nameStart);
  }

  // Step 7: trailing blanks.
  while (IsBlank(byte(p))) p = p + 1;

  // Step 8: the line end.
  if (byte(p) == '\r' && byte(p + 1) == '\n') return Good(p + 2, nameStart);
  if (byte(p) == '\n') return Good(p + 1, nameStart);
  return Bad("illegal space in dns name", nameStart);
}

bool IsText(const std::string& input) {
  // A UTF-16 byte-order mark, either way round.
  if (input.size() >= 2) {
    const unsigned char first = At(input, 0);
    const unsigned char second = At(input, 1);
    if ((first == 0xFF && second == 0xFE) || (first == 0xFE && second == 0xFF)) return false;
  }
  // A zero byte with anything but zero bytes after it.
  bool zeroSeen = false;
  for (size_t i = 0; i < input.size(); i = i + 1) {
    if (input[i] == '\0') {
      zeroSeen = true;
    } else if (zeroSeen) {
      return false;
    }
  }
  return true;
}

Repair RepairText(const std::string& input, bool strict, const std::string& fileName) {
  Repair result;
  const uint64_t size = input.size();
  size_t in = 0;            // the input offset
  uint64_t lastTenth = 0;   // the last tenth shown

  // A UTF-8 byte-order mark is kept as it is and is no line.
  if (input.size() >= 3 && At(input, 0) == 0xEF && At(input, 1) == 0xBB && At(input, 2) == 0xBF) {
    result.output = input.substr(0, 3);
    in = 3;
  }

  while (in < input.size() && input[in] != '\0') {
    result.lineCount = result.lineCount + 1;
    const Check check = CheckLine(input, in, strict);

    if (check.good) {
      // A good line is kept as it stands.
      result.output += input.substr(in, check.length);
      in = in + check.length;
    } else {
      // The line ends at its first zero, CR or LF byte (the end of the data reads as zero).
      size_t end = in;
      while (At(input, end) != 0 && At(input, end) != '\r' && At(input, end) != '\n') end = end + 1;
      const unsigned char endByte = At(input, end);
      size_t consumed = end - in;
      if (endByte == '\r' || endByte == '\n') consumed = consumed + 1;

      // The excerpt: as many bytes as were consumed, at most 100.
      size_t excerptLength = consumed;
      if (excerptLength > 100) excerptLength = 100;
      const std::string excerpt = input.substr(in, excerptLength);

      // Every LF right after goes with the bad line.
      while (At(input, in + consumed) == '\n') consumed = consumed + 1;

      result.badLines.push_back(excerpt + " -- " + check.reason);

      // Salvaged when the fault lies in the DNS name, dropped otherwise.
      if (check.nameStart != 0) {
        std::string salvaged = input.substr(in, check.nameStart);
        salvaged += "*";
        if (endByte == '\r') {
          salvaged += "\r\n";
        } else {
          salvaged += "\n";
        }
        result.output += salvaged;
      }
      in = in + consumed;
    }

    // Progress after every line.
    const uint64_t tenth = (uint64_t{10} * in) / size;
    if (tenth > lastTenth) {
      lastTenth = tenth;
      result.titles.push_back(fileName + " - " + Decimal(tenth * 10) + "%");
    }
  }
  return result;
}

bool KeepsNoRecord(const std::string& input, bool strict) {
  const Repair repair = RepairText(input, strict, "");
  if (repair.badLines.empty()) return false;
  size_t at = repair.output.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (at < repair.output.size()) {
    const size_t end = repair.output.find('\n', at);
    const std::string line = repair.output.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line != "" && line != "\r") return false;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return true;
}

std::string FinishLine(uint32_t lineCount, uint64_t fileSize, uint32_t milliseconds) {
  return "Finished. " + Decimal(lineCount) + " lines, " + Decimal(fileSize / 1024) + "k, " + Decimal(milliseconds) +
         "ms";
}

std::vector<std::string> FileLog(const std::string& input, bool strict, const std::string& fileName,
                                 uint32_t milliseconds) {
  if (!IsText(input)) return {"** " + fileName, "not a text file, left as it was"};
  if (KeepsNoRecord(input, strict)) return {"** " + fileName, "no DNS record in the file, left as it was"};
  const Repair repair = RepairText(input, strict, fileName);
  std::vector<std::string> log;
  log.push_back("** " + fileName);
  for (const std::string& line : repair.badLines) log.push_back(line);
  log.push_back(FinishLine(repair.lineCount, input.size(), milliseconds));
  return log;
}

}  // namespace model
