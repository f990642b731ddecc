// Frames per second of the effect and transition engines at 640 x 480.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/maker/fx/effects.h"
#include "platform/maker/fx/transitions.h"

namespace {

// Times the two engines' entry points on fixed-size packed DIBs filled with repeatable noise. Each
// registered argument arrives through state.range(0) and becomes the node's id, which picks the
// effect or transition to run. Pictures and parameters are prepared before the loop, so only the
// engine call is measured, and its rate is reported as fps.
constexpr int kW = 640, kH = 480;

// Steps a linear congruential generator once per byte and keeps bits 16 to 23, so the same seed
// gives the same picture in every run. The loop starts at 40 to leave the header intact.
std::vector<BYTE> Picture(unsigned seed) {
  std::vector<BYTE> dib(PackedDibBytes(kW, kH));
  WritePackedDibHeader(dib.data(), kW, kH);
  unsigned s = seed;
  for (std::size_t i = 40; i < dib.size(); ++i) dib[i] = static_cast<BYTE>((s = s * 1103515245u + 12345u) >> 16);
  return dib;
}

void Effect(benchmark::State& state) {
  const int code = static_cast<int>(state.range(0));
  std::vector<BYTE> in = Picture(1), out = Picture(2), m1 = Picture(3), m2(in.size(), 128);
  // m2 was filled with 128 throughout, header included, so it needs a valid header copied in
  // before use.
  std::memcpy(m2.data(), in.data(), 40);
  FilterNode node;
  node.id = static_cast<std::int16_t>(code);
  FilterParam param;
  node.paramList = nullptr;  // the defaults
  (void)param;
  for (auto _ : state) {
    EFFECTSHELL(0, node.id, 50.0f, in.data(), nullptr, out.data(), m1.data(), m2.data(), &node, 25.0f, 4000,
                nullptr, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// One effect of each family: colour, neighbourhood, warp, light, keys, transforms.
BENCHMARK(Effect)->Arg(3100)->Arg(1304)->Arg(1900)->Arg(1940)->Arg(3190)->Arg(1530)->Arg(4001)->Unit(benchmark::kMillisecond)->UseRealTime();

void Transition(benchmark::State& state) {
  const int id = static_cast<int>(state.range(0));
  std::vector<BYTE> a = Picture(1), b = Picture(2), out = Picture(3);
  FilterNode node;
  node.id = static_cast<std::int16_t>(id);
  FilterParam param;
  DefaultTransitionParams(&param);
  param.shortValues[4] = 2;
  // The node only points at param, so param has to outlive the loop.
  node.paramList = &param;
  for (auto _ : state) {
    WIPEFXSHELL(0, node.id, 40.0f, a.data(), b.data(), out.data(), nullptr, nullptr, &node, 0.0f, 1000, 25, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// A blend (the dissolve), an order map, a move, a 3-D shape and Mosaic.
BENCHMARK(Transition)->Arg(72)->Arg(301)->Arg(501)->Arg(937)->Arg(971)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
