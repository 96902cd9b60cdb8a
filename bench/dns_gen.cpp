// dns_gen: writes a realistic DNS file of a given size, the same bytes for the same arguments.
// usage: dns_gen OUT SIZE [--seed N] [--crlf|--lf|--mixed] [--bad FRACTION] [--growth FRACTION]
// Good lines look like hosts files people keep: a counter, an IPv4 address, a host name or '*'. A
// fraction of lines is bad, spread evenly over every reason a line can fail; --growth adds lines whose
// salvaged form is longer than the line (an empty name before the line end, names ended by a lone CR).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int ExitUsage = 2;
constexpr int ExitWriteFailed = 1;

// splitmix64: small, fast, and the same sequence on every platform.
struct Random {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  bool Chance(double p) { return static_cast<double>(Next() >> 11) * 0x1.0p-53 < p; }
};

const char* const Words[] = {"www", "mail", "smtp", "imap", "ns1", "ns2", "gw", "router", "printer", "files",
                             "backup", "db01", "db02", "web-03", "api", "cdn", "static", "vpn", "ldap",
                             "office", "lab", "build-17", "ci", "git", "wiki", "intranet", "dev", "stage",
                             "prod", "eu-west", "us-east", "node42", "cache", "proxy", "time", "dns"};
const char* const Domains[] = {"example.com", "example.net", "example.org", "corp.local", "lan", "home.arpa",
                               "acme-widgets.co.uk", "university.edu", "internal"};
const char* const LaxExtras[] = {"_ldap._tcp", "_sip._udp", "host#2", "user@mail", "~backup", "a/b", "x*y"};

enum class Ends { Crlf, Lf, Mixed };

struct Generator {
  Random random;
  Ends ends;
  uint64_t counter = 1;

  const char* LineEnd() {
    if (ends == Ends::Crlf) return "\r\n";
    if (ends == Ends::Lf) return "\n";
    return random.Chance(0.5) ? "\r\n" : "\n";
  }
  void Number(std::string& out) {
    counter += 1 + random.Below(3);
    out += std::to_string(counter % 1000000);
  }
  void Blanks(std::string& out) {
    const uint32_t r = random.Below(100);
    out += r < 85 ? " " : r < 95 ? "\t" : r < 98 ? "  " : " \t ";
  }
  void Ip(std::string& out) {
    const uint32_t r = random.Below(10);
    if (r < 4) {
      out += "192.168.";
    } else if (r < 7) {
      out += "10.";
      out += std::to_string(random.Below(256));
      out += '.';
    } else {
      out += std::to_string(1 + random.Below(223));
      out += '.';
      out += std::to_string(random.Below(256));
      out += '.';
    }
    out += std::to_string(random.Below(256));
    out += '.';
    out += std::to_string(1 + random.Below(254));
  }
  void Name(std::string& out) {
    const uint32_t r = random.Below(100);
    if (r < 8) {
      out += '*';
      return;
    }
    if (r < 10) out += LaxExtras[random.Below(sizeof LaxExtras / sizeof *LaxExtras)], out += '.';
    const uint32_t labels = 1 + random.Below(r < 12 ? 12 : 3);  // a few long names
    for (uint32_t i = 0; i < labels; ++i) {
      out += Words[random.Below(sizeof Words / sizeof *Words)];
      out += '.';
    }
    out += Domains[random.Below(sizeof Domains / sizeof *Domains)];
  }
  void Prefix(std::string& out) {
    Number(out);
    Blanks(out);
    Ip(out);
    Blanks(out);
  }
  void GoodLine(std::string& out) {
    if (random.Chance(0.01)) {
      out += LineEnd();  // an empty line
      return;
    }
    Prefix(out);
    Name(out);
    if (random.Chance(0.03)) out += ' ';
    out += LineEnd();
  }
  // One bad line, by kind: every reason and the usual ways of getting there.
  void BadLine(std::string& out) {
    std::string line;
    switch (random.Below(14)) {
      case 0: line = "# added by hand"; break;                                        // missing number
      case 1: Blanks(line); Prefix(line); Name(line); break;                          // leading blank
      case 2: Number(line); line += "x "; Ip(line); line += " host"; break;           // no space after number
      case 3: Number(line); line += " 10..1.2 "; Name(line); break;                   // missing digit
      case 4: Number(line); line += " 10.0.7 "; Name(line); break;                    // missing dot
      case 5: Number(line); line += ' '; Ip(line); line += ".5 "; Name(line); break;  // fifth run
      case 6: Number(line); line += ' '; Ip(line); break;                             // no name at all
      case 7: Prefix(line); line += "!bad"; break;                                    // missing dns name
      case 8: Prefix(line); Name(line); line += " alias"; break;                      // a second word
      case 9: Prefix(line); line += "caf\xe9.example.com"; break;                     // a byte >= 0x80
      case 10: Prefix(line); line += "host:8080"; break;                              // outside the set
      case 11: line = "   "; break;                                                   // blanks only
      case 12: Prefix(line); line += "a\rb"; break;                                   // a lone CR inside
      default: Number(line); line += ' '; Ip(line); line += ' '; line += std::string(120, 'x') + " y"; break;
    }
    out += line;
    out += LineEnd();
  }
  // A line whose salvaged form is longer than what it replaces.
  void GrowthLine(std::string& out) {
    Prefix(out);
    switch (random.Below(3)) {
      case 0: out += LineEnd(); break;  // empty name before the line end: one byte more
      case 1: out += "\r"; break;       // empty name before a lone CR: two bytes more
      default: out += "h\r"; break;     // one name byte before a lone CR: one byte more
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: dns_gen OUT SIZE [--seed N] [--crlf|--lf|--mixed] [--bad FRACTION] [--growth FRACTION]\n",
               stderr);
    return ExitUsage;
  }
  const uint64_t size = std::strtoull(argv[2], nullptr, 0);
  Generator generator{{1}, Ends::Crlf};
  double bad = 0, growth = 0;
  for (int i = 3; i < argc; ++i) {
    const char* option = argv[i];
    if (std::strcmp(option, "--seed") == 0 && i + 1 < argc) {
      generator.random.state = std::strtoull(argv[++i], nullptr, 0);
    } else if (std::strcmp(option, "--crlf") == 0) {
      generator.ends = Ends::Crlf;
    } else if (std::strcmp(option, "--lf") == 0) {
      generator.ends = Ends::Lf;
    } else if (std::strcmp(option, "--mixed") == 0) {
      generator.ends = Ends::Mixed;
    } else if (std::strcmp(option, "--bad") == 0 && i + 1 < argc) {
      bad = std::strtod(argv[++i], nullptr);
    } else if (std::strcmp(option, "--growth") == 0 && i + 1 < argc) {
      growth = std::strtod(argv[++i], nullptr);
    } else {
      std::fprintf(stderr, "dns_gen: unknown option '%s'\n", option);
      return ExitUsage;
    }
  }

  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return ExitWriteFailed;
  }
  std::string block;
  uint64_t written = 0;
  while (written < size) {
    block.clear();
    while (block.size() < (1u << 20)) {
      if (growth > 0 && generator.random.Chance(growth)) {
        generator.GrowthLine(block);
      } else if (bad > 0 && generator.random.Chance(bad)) {
        generator.BadLine(block);
      } else {
        generator.GoodLine(block);
      }
    }
    // The file ends at a line end: cut the last block after its last LF that fits.
    size_t take = block.size();
    if (written + take > size) {
      take = static_cast<size_t>(size - written);
      const size_t lastLf = block.rfind('\n', take - 1);
      take = lastLf == std::string::npos ? take : lastLf + 1;
      if (take == 0) break;
    }
    if (std::fwrite(block.data(), 1, take, out) != take) {
      std::perror(argv[1]);
      return ExitWriteFailed;
    }
    written += take;
    if (take < block.size()) break;
  }
  return std::fclose(out) == 0 ? 0 : ExitWriteFailed;
}
