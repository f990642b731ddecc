/*
 * Finds bitmaps, icons and cursors by number or name and turns them into handles. A lookup asks
 * the installed source first and then the XPM files built into the program. Bitmaps become new
 * drawing objects on each load, while icons and cursors are held in a registry that keeps them for
 * the life of the process. One mutex guards that registry; it is not held while the source is
 * called or a file is read.
 */
#include "platform/gdi/resources.h"

#include <QFile>
#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gdi/gdi_objects.h"

// Must run before the first lookup of a built-in path. It stands outside any namespace because
// Q_INIT_RESOURCE does not work inside one.
static void InitEmbeddedImages() {
  static std::once_flag once;
  std::call_once(once, [] { Q_INIT_RESOURCE(qnwin_images); });
}

namespace {

// The mutex covers the other three members. Pictures sit behind unique_ptr so that the raw
// pointers given out as handles stay valid when the containers grow.
struct Registry {
  std::mutex mutex;
  ResourceImageSource source;
  std::map<std::pair<int, UINT>, std::unique_ptr<IconData>> loaded;  // own and standard, by kind and id
  std::vector<std::unique_ptr<IconData>> fromSource;                 // from an installed source
};

// Never deleted, so handles remain usable even while static objects are destroyed at exit.
Registry& Reg() {
  static Registry* r = new Registry;
  return *r;
}

const char* Folder(ResourceType type) {
  switch (type) {
    case ResourceType::Bitmap: return "bitmaps";
    case ResourceType::Icon: return "icons";
    case ResourceType::Cursor: return "cursors";
  }
  return "bitmaps";
}

// The hot spot of an XPM cursor: the fifth and sixth numbers of its values line.
POINT XpmHotspot(const QByteArray& text) {
  POINT p;
  const int brace = text.indexOf('{');
  // The search starts at the brace so that a quote in a comment before it is not taken for the
  // values line.
  const int q0 = text.indexOf('"', brace < 0 ? 0 : brace);
  const int q1 = q0 < 0 ? -1 : text.indexOf('"', q0 + 1);
  if (q1 < 0) return p;
  // A line "32 32 3 1 5 7" gives the hot spot (5, 7); with only four numbers there is none.
  // simplified() collapses runs of blanks, which would otherwise yield empty parts.
  const QList<QByteArray> parts = text.mid(q0 + 1, q1 - q0 - 1).simplified().split(' ');
  if (parts.size() >= 6) {
    p.x = parts[4].toInt();
    p.y = parts[5].toInt();
  }
  return p;
}

}  // namespace

// Returns the previous source so that a caller can put it back later. Pictures already loaded from
// it stay in the registry.
ResourceImageSource SetResourceImageSource(ResourceImageSource source) {
  std::lock_guard<std::mutex> lock(Reg().mutex);
  return std::exchange(Reg().source, std::move(source));
}

// A name wins over the id; icon 128 without a name is read from icons/128.xpm. out may be null to
// test for existence, and it is left untouched on failure.
bool FindProgramImage(ResourceType type, UINT id, const char* name, ResourceImage* out) {
  InitEmbeddedImages();
  const QString base = name != nullptr ? QString::fromUtf8(name) : QString::number(id);
  if (base.isEmpty() || base.contains('/') || base.contains("..")) return false;
  const QString path = QStringLiteral(":/qnwin_images/%1/%2.xpm").arg(QLatin1String(Folder(type)), base);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = file.readAll();
  QImage image;
  if (!image.loadFromData(text, "XPM")) return false;
  if (out != nullptr) {
    // Bitmaps have no use for transparency on RGB32 surfaces, while icons and cursors need the
    // alpha channel for their see-through parts.
    out->image = type == ResourceType::Bitmap ? image.convertToFormat(QImage::Format_RGB32)
                                              : image.convertToFormat(QImage::Format_ARGB32);
    out->hotspot = type == ResourceType::Cursor ? XpmHotspot(text) : POINT{};
  }
  return true;
}

namespace {
// Asks the installed source, if any.
bool FindInSource(ResourceType type, UINT id, const char* name, ResourceImage* out) {
  // The source is copied under the lock but called after its release: a source that itself loads
  // an image or installs another would otherwise deadlock on this non-recursive mutex.
  ResourceImageSource source;
  {
    std::lock_guard<std::mutex> lock(Reg().mutex);
    source = Reg().source;
  }
  if (source) {
    ResourceImage found;
    // A source that reports success with a null image counts as not having found it, so the
    // built-in images still get their turn.
    if (source(type, id, name, &found) && !found.image.isNull()) {
      if (out != nullptr) {
        out->hotspot = found.hotspot;
        out->image = type == ResourceType::Bitmap ? found.image.convertToFormat(QImage::Format_RGB32)
                                                  : found.image.convertToFormat(QImage::Format_ARGB32);
      }
      return true;
    }
  }
  return false;
}
}  // namespace

bool FindResourceImage(ResourceType type, UINT id, const char* name, ResourceImage* out) {
  return FindInSource(type, id, name, out) || FindProgramImage(type, id, name, out);
}

HBITMAP LoadBitmap(UINT id) {
  ResourceImage r;
  if (!FindResourceImage(ResourceType::Bitmap, id, nullptr, &r)) return 0;
  return CreateBitmapFromImage(r.image);
}

HBITMAP LoadBitmap(const char* name) {
  // A null name would otherwise mean "look up by id" further down and search for number 0.
  if (name == nullptr) return 0;
  ResourceImage r;
  if (!FindResourceImage(ResourceType::Bitmap, 0, name, &r)) return 0;
  return CreateBitmapFromImage(r.image);
}

namespace {

bool IsStandardCursor(UINT id) { return (id >= IDC_ARROW && id <= IDC_UPARROW) || (id >= IDC_SIZE && id <= IDC_HELP); }
bool IsStandardIcon(UINT id) { return id >= IDI_APPLICATION && id <= IDI_ASTERISK; }

// A plain picture for a standard cursor or icon; the window layer shows the system's own.
QImage StandardPicture(int size) {
  QImage img(size, size, QImage::Format_ARGB32);
  img.fill(0);
  for (int y = 0; y < size / 2; ++y) {
    for (int x = 0; x <= y; ++x) img.setPixel(x, y, (x == 0 || x == y) ? 0xFF000000u : 0xFFFFFFFFu);
  }
  return img;
}

HICON LoadShared(ResourceType type, UINT id) {
  // Part of the registry key, so that an icon and a cursor with the same id do not share an entry.
  const int kind = type == ResourceType::Icon ? 1 : 2;
  ResourceImage found;
  if (FindInSource(type, id, nullptr, &found)) {
    // A loaded module's picture: kept apart, since the module may change.
    auto data = std::make_unique<IconData>();
    data->id = id;
    data->image = found.image;
    data->hotspot = found.hotspot;
    std::lock_guard<std::mutex> lock(Reg().mutex);
    // Each load from a source adds a new entry, even for a repeated id, so earlier handles keep
    // their own picture.
    Reg().fromSource.push_back(std::move(data));
    return Reg().fromSource.back().get();
  }
  {
    std::lock_guard<std::mutex> lock(Reg().mutex);
    auto it = Reg().loaded.find({kind, id});
    if (it != Reg().loaded.end()) return it->second.get();
  }
  auto data = std::make_unique<IconData>();
  data->id = id;
  ResourceImage own;
  // The program's own picture comes before the standard one with the same id. When neither exists
  // nothing is stored, and the next call searches again.
  if (FindProgramImage(type, id, nullptr, &own)) {
    data->image = own.image;
    data->hotspot = own.hotspot;
  } else if ((type == ResourceType::Cursor && IsStandardCursor(id)) || (type == ResourceType::Icon && IsStandardIcon(id))) {
    data->standardId = id;
    data->image = StandardPicture(32);
  } else {
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(Reg().mutex);
  // Another thread may have loaded the same picture while the lock was free. The first one stored
  // wins and this copy is dropped, so both callers get the same handle.
  auto& slot = Reg().loaded[{kind, id}];
  if (!slot) slot = std::move(data);
  return slot.get();
}

}  // namespace

HICON LoadIcon(UINT id) { return LoadShared(ResourceType::Icon, id); }
HCURSOR LoadCursor(UINT id) { return LoadShared(ResourceType::Cursor, id); }
// Adds only the range check: a picture from the source or the program can still replace the
// standard one.
HCURSOR LoadStandardCursor(UINT id) { return IsStandardCursor(id) ? LoadShared(ResourceType::Cursor, id) : nullptr; }
HICON LoadStandardIcon(UINT id) { return IsStandardIcon(id) ? LoadShared(ResourceType::Icon, id) : nullptr; }
