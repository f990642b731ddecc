// A filter plug-in (the tests' Invert) over 640 x 480 frames through the effect engine: the
// picture turned into the plug-in's form and back, the guarded calls, the copy of the result.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "model/app_state.h"
#include "model/tle_effects.h"
#include "platform/maker/fx/effects.h"
#include "render/plugin_host.h"

namespace {

void BM_InvertPlugin(benchmark::State& state) {
  constexpr int w = 640, h = 480;
  ScopedAppState app;
  app->filterPlugins = {{"Invert", "Test Filters", QNFX_TEST_FILTERS, 1}};
  InstallPluginHost();
  FilterNode node;
  node.id = kEffectPlugin;
  std::strcpy(node.name, QNFX_TEST_FILTERS);
  node.pluginRecord = NewPluginRecord();
  node.pluginRecord->bytes[0] = 1;
  std::vector<BYTE> in(PackedDibBytes(w, h)), out(in.size());
  WritePackedDibHeader(in.data(), w, h);
  WritePackedDibHeader(out.data(), w, h);
  for (std::size_t i = 40; i < in.size(); ++i) in[i] = static_cast<BYTE>(i * 7);
  for (auto _ : state) {
    EFFECTSHELL(0, kEffectPlugin, 0.0f, in.data(), nullptr, out.data(), nullptr, nullptr, &node, 15.0f, 1000, nullptr,
                nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  SetEffectPluginHook(nullptr);
}
BENCHMARK(BM_InvertPlugin)->Unit(benchmark::kMillisecond);

}  // namespace
