// The line check alone, on mixes of lines in memory: the step-by-step check the pass calls
// (CheckLineInWindow) on every line,
// and the fast scan (each build of its ScanSteps) with the step-by-step check for the lines it leaves; and the
// look for a zero byte that comes before every repair (IsTextFile), on its own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "repair/fast_scan/fast_scan_variants.h"
#include "repair/line_check.h"
#include "repair/text_file.h"

namespace {

// A text of about 16 MiB: good lines of realistic shape, a share of them spoiled in varied ways.
std::string MakeMix(double badShare, int nameLabels) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0, 1);
  static const char* const Labels[] = {"www", "mail", "db01", "web-03", "printer", "office", "ns2", "eu-west"};
  static const char* const Spoils[] = {"# note", "1 1.2.3 a", "1 1.2.3.4", "1 1.2.3.4 a b", "1 1.2.3.4 caf\xe9", "   "};
  std::string text;
  while (text.size() < (16u << 20)) {
    if (unit(random) < badShare) {
      text += Spoils[random() % 6];
    } else {
      text += std::to_string(random() % 100000) + ' ' + std::to_string(random() % 256) + '.' +
              std::to_string(random() % 256) + ".0." + std::to_string(1 + random() % 254) + ' ';
      if (random() % 12 == 0) {
        text += '*';
      } else {
        for (int i = 0; i < nameLabels; ++i) text += std::string(Labels[random() % 8]) + '.';
        text += "example.net";
      }
    }
    text += "\r\n";
  }
  return text;
}

// Takes the line at position with the step-by-step check; a bad line ends at its first CR or LF.
void TakeLine(const std::string& text, uint32_t& position, uint32_t& lines) {
  const LineCheck check = CheckLineInWindow(std::string_view(text).substr(position), false);
  ++lines;
  position += check.good ? check.length : static_cast<uint32_t>(text.find('\n', position) + 1 - position);
}

// Walks the text line by line, as the pass does: with a build of the fast scan, the lines it leaves go to
// the step-by-step check; without one, every line does.
uint32_t Walk(const std::string& text, const ScanVariant* build) {
  const auto size = static_cast<uint32_t>(text.size());
  uint32_t position = 0, lines = 0;
  ScanStep steps[ScanStepRoom];
  while (position < size) {
    if (build != nullptr) {
      const uint32_t count = build->steps(text.data(), size, position, size, false, steps, ScanStepRoom);
      for (uint32_t i = 0; i < count; ++i) {
        position = steps[i].goodEnd;
        lines += steps[i].lines;
        while (position < steps[i].checkEnd) TakeLine(text, position, lines);
      }
      if (position >= size) break;
    }
    TakeLine(text, position, lines);
  }
  return lines;
}

void Run(benchmark::State& state, double badShare, int nameLabels, const ScanVariant* build) {
  const std::string text = MakeMix(badShare, nameLabels);
  for (auto _ : state) benchmark::DoNotOptimize(Walk(text, build));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void StepByStep(benchmark::State& state) { Run(state, static_cast<double>(state.range(0)) / 100, 2, nullptr); }
void Fast(benchmark::State& state, const ScanVariant* build, int nameLabels) {
  Run(state, static_cast<double>(state.range(0)) / 100, nameLabels, build);
}

// IsTextFile over a clean text (no zero byte: the whole text is looked at), or one followed by as many
// bytes of zero padding as it has text (the padding is compared too).
void TextCheck(benchmark::State& state) {
  std::string text = MakeMix(0, 2);
  if (state.range(0) != 0) text += std::string(text.size(), '\0');
  for (auto _ : state) benchmark::DoNotOptimize(IsTextFile(text.data(), static_cast<uint32_t>(text.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

}  // namespace

// The argument: 0 for a clean text, 1 for the text followed by zero padding of its own length.
BENCHMARK(TextCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The argument is the share of bad lines in per cent.
BENCHMARK(StepByStep)->Arg(0)->Arg(5)->Arg(100)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  const ScanVariantList builds = AvailableScans();
  for (const ScanVariant* build = builds.variants; build != builds.variants + builds.count; ++build) {
    benchmark::RegisterBenchmark((std::string("Fast") + build->name).c_str(), Fast, build, 2)
        ->Arg(0)->Arg(5)->Arg(100)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Fast") + build->name + "LongNames").c_str(), Fast, build, 12)
        ->Arg(0)->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
