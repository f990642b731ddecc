/*
 * Chooses and runs the options of one effect node. RunEffectOptions clears *result, then sends the
 * node to the built-in dialogs or to a plug-in, going by its id and, for a new node, by the
 * category chosen in the dialog. Built-in dialogs are reached through one replaceable set of
 * calls. The plug-in path finds the listed plug-in, renders the clip with the effects before this
 * one at preview size and lets the plug-in ask for its parameters over that picture. A plug-in
 * that cannot be found or loaded leaves *result at 0.
 */
#include "render/effect_options.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "model/app_state.h"
#include "model/test_doc.h"
#include "model/tle_effects.h"
#include "platform/maker/fx/effects.h"
#include "platform/plugins/plugin_module.h"
#include "platform/win/message_box.h"
#include "render/apply_effects_dialog.h"
#include "render/clip_preview.h"
#include "render/effect_options_dialogs.h"
#include "render/effect_table.h"
#include "render/plugin_host.h"

namespace {

EffectOptionsCalls& Calls() {
  static EffectOptionsCalls calls{INITWIDEDLG, INITANIM2D, INITANIMCELL};
  return calls;
}

TimelineEvent* DocumentEvents() {
  CTestDoc* doc = CurrentTimelineDoc();
  return doc != nullptr ? doc->eventList : nullptr;
}

int BuiltInOptions(const EffectDesc& row, TimelineEvent* clip, FilterNode* node, WORD* result, FilterNode* list,
                   CApplyEffectsDlg* dialog) {
  // A new node's 0 is replaced by the row's code; an id already from 1000 to 9999 is kept.
  if (node->id < 1000 || node->id > 9999) node->id = row.code;
  const EffectOptionsCalls& calls = Calls();
  switch (row.optionsKind) {
    case kOptionsWide:
    case kOptionsWideSimple:
      if (calls.wide)
        calls.wide(DocumentEvents(), clip, node->id, node, result, list, dialog != nullptr ? dialog->movieWidth : 0,
                   dialog != nullptr ? dialog->movieHeight : 0, dialog != nullptr ? dialog->movieFps : 0);
      return 0;
    case kOptionsScreenAnimation:
    case kOptionsCelAnimation: {
      if (clip == nullptr) {
        AfxMessageBox("No Clip Selected.");
        return -1;
      }
      const bool screen = row.optionsKind == kOptionsScreenAnimation;
      // Set before the call, because the animation dialog looks at the id when it makes a first
      // keyframe.
      node->id = screen ? kEffectVideoScreenAnimation : kEffectCelAnimation;
      const auto& call = screen ? calls.screenAnimation : calls.celAnimation;
      if (call) *result = static_cast<WORD>(call(DocumentEvents(), clip, node, list));
      return 0;
    }
    default:
      return 0;
  }
}

// The plug-in of a new node, by its menu name (without regard to case).
bool AttachPlugin(const std::string& name, FilterNode* node) {
  for (const CFilterPlugin& p : App().filterPlugins) {
    if (strcasecmp(p.menuName.c_str(), name.c_str()) != 0) continue;
    node->pluginRecord = NewPluginRecord();
    if (node->pluginRecord == nullptr) return false;
    // The index is stored low byte first: 300 becomes 44 and 1.
    node->pluginRecord->bytes[0] = static_cast<std::uint8_t>(p.resourceIndex & 0xFF);
    node->pluginRecord->bytes[1] = static_cast<std::uint8_t>(p.resourceIndex >> 8);
    std::memset(node->name, 0, sizeof node->name);
    // The strict comparison leaves at least one zero after the path. A longer path goes whole into
    // fullName, with name left empty.
    if (p.modulePath.size() < sizeof node->name) {
      std::memcpy(node->name, p.modulePath.data(), p.modulePath.size());
      node->fullName.clear();
    } else {
      node->fullName = p.modulePath;
    }
    node->id = kEffectPlugin;
    return true;
  }
  return false;
}

int PluginOptions(const std::string& name, TimelineEvent* clip, FilterNode* node, WORD* result, FilterNode* list,
                  CApplyEffectsDlg* dialog) {
  // A node that already has a record skips the search by name, so name matters here only for a new
  // one.
  if (node->pluginRecord == nullptr && !AttachPlugin(name, node)) return 0;
  const CFilterPlugin* listed = FindListedPlugin(*node);
  if (listed == nullptr) return 0;
  std::string error;
  // module has to stay in scope until RunPlugin returns, since entry points into the loaded
  // library.
  auto module = PluginModule::Load(listed->modulePath, &error);
  QnfxEntryPoint entry = module != nullptr ? module->Entry(listed->resourceIndex, &error) : nullptr;
  if (entry == nullptr) {
    LogTrace(error.c_str(), 0);
    return 0;
  }
  int width = 0, height = 0;
  PluginPreviewSize(dialog != nullptr ? dialog->movieWidth : 0, dialog != nullptr ? dialog->movieHeight : 0, &width,
                    &height);
  // The buffer starts as zeros. Without a clip just the header is written, and the plug-in gets an
  // all-zero picture.
  std::vector<BYTE> a(PackedDibBytes(width, height));
  if (clip != nullptr)
    GLOBALOUTPUTFX(clip->time, a.data(), DocumentEvents(), width, height, clip->trackNumber, clip, list, 0);
  else
    WritePackedDibHeader(a.data(), width, height);
  const std::vector<std::uint8_t> rgb = PluginPixelsOf(PictureOfDib(a.data()));
  std::vector<std::uint8_t> filtered(rgb.size());
  QnfxPlatformData platform{};
  if (dialog != nullptr) {
    platform.parentWidget = dialog->GetWidget();
    platform.parentWindowId = dialog->NativeWindowId();
  }
  PluginRun run;
  run.entry = entry;
  run.record = node->pluginRecord.get();
  run.width = width;
  run.height = height;
  run.input = rgb.data();
  // The filtered picture is dropped on return; what lasts is the parameters in the node's record.
  run.output = filtered.data();
  run.askParameters = true;
  run.platform = &platform;
  std::string why;
  *result = RunPlugin(run, &why) == PluginRunResult::kDone ? 1 : 0;
  return 0;
}

}  // namespace

EffectOptionsCalls SetEffectOptionsCalls(EffectOptionsCalls calls) {
  EffectOptionsCalls previous = std::move(Calls());
  Calls() = std::move(calls);
  return previous;
}

int RunEffectOptions(const std::string& name, TimelineEvent* clip, FilterNode* node, WORD* result, FilterNode* list,
                     int fromButton, CApplyEffectsDlg* dialog) {
  *result = 0;
  const int category = fromButton == 1 || dialog == nullptr ? 0 : dialog->CategorySelection();
  // An id of 1201 is built-in whatever the category. A new node, id 0, is built-in just for
  // category 0, which a missing dialog or fromButton 1 also gives; with category 2 it goes to the
  // plug-ins.
  if ((node->id == 0 && category == 0) || (node->id >= 1001 && node->id <= 8999)) {
    const EffectDesc* row = FindEffectByName(name);
    if (row == nullptr) return 0;
    return BuiltInOptions(*row, clip, node, result, list, dialog);
  }
  return PluginOptions(name, clip, node, result, list, dialog);
}
