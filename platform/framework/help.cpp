/*
 * Takes help requests, checks the command and passes them to one installed service, which by
 * default shows embedded HTML pages in a Qt window. WinHelp packs the arguments into a
 * HelpRequest; the service then either opens the page that HelpPageFor picks or starts a keyword
 * search. The installed service, the contents writer and the open window live in function-local
 * statics, so they are shared by the whole program. A service has to be installed first, since
 * until then requests are accepted and dropped.
 */
#include "platform/framework/help.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace {

const char kHelpRoot[] = ":/qnwin_help/";

HelpService*& current() {
  static HelpService* s = nullptr;
  return s;
}

std::function<std::string()>& contentsProvider() {
  static std::function<std::string()> p;
  return p;
}

bool pageExists(const std::string& page) { return QFile::exists(QString(kHelpRoot) + QString::fromStdString(page)); }

struct PageInfo {
  QString file;
  QString title;
  QStringList keywords;
};

// Every page with its title and keywords (from its <title> and <meta name="keywords">).
std::vector<PageInfo> pageIndex() {
  // The pages are read again on each call, so the search keeps no index of its own. A file that
  // can't be opened is left out.
  std::vector<PageInfo> pages;
  // The dot doesn't match a line break here, so a title is found only when it stands on one line.
  static const QRegularExpression title(QStringLiteral("<title>(.*?)</title>"), QRegularExpression::CaseInsensitiveOption);
  // The attributes must come in this order, name before content, and in double quotes, or the page
  // has no keywords.
  static const QRegularExpression keys(QStringLiteral("<meta\\s+name=\"keywords\"\\s+content=\"([^\"]*)\""),
                                       QRegularExpression::CaseInsensitiveOption);
  for (const QString& name : QDir(kHelpRoot).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name)) {
    QFile f(QString(kHelpRoot) + name);
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QString html = QString::fromUtf8(f.readAll());
    // The file name stands in as the title until a title element is found, so a result always has
    // something to show.
    PageInfo info{name, name, {}};
    if (auto m = title.match(html); m.hasMatch()) info.title = m.captured(1).trimmed();
    if (auto m = keys.match(html); m.hasMatch()) {
      for (const QString& k : m.captured(1).split(',', Qt::SkipEmptyParts)) info.keywords << k.trimmed();
    }
    pages.push_back(info);
  }
  return pages;
}

// Our help window: the page, Contents, Search (over titles and keywords) and Back.
class HelpWindow : public QWidget {
 public:
  HelpWindow() {
    setWindowTitle(QStringLiteral("Help"));
    resize(560, 480);
    auto* buttons = new QHBoxLayout;
    auto* contents = new QPushButton(QStringLiteral("&Contents"));
    auto* search = new QPushButton(QStringLiteral("&Search"));
    back_ = new QPushButton(QStringLiteral("&Back"));
    for (QPushButton* b : {contents, search, back_}) buttons->addWidget(b);
    buttons->addStretch();
    searchEdit_ = new QLineEdit;
    searchEdit_->setPlaceholderText(QStringLiteral("Type a word"));
    results_ = new QListWidget;
    browser_ = new QTextBrowser;
    browser_->setOpenExternalLinks(false);
    browser_->setOpenLinks(true);
    browser_->setSearchPaths({QString(kHelpRoot)});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(searchEdit_);
    layout->addWidget(results_);
    layout->addWidget(browser_, 1);
    // The search field and list start hidden; only Search brings them up, and Open hides them
    // again.
    ShowSearch(false);
    connect(contents, &QPushButton::clicked, this, [this] { Open("contents.html"); });
    connect(search, &QPushButton::clicked, this, [this] { Search(searchEdit_->text()); });
    connect(back_, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QPushButton::setEnabled);
    connect(searchEdit_, &QLineEdit::textChanged, this, [this](const QString& t) { Fill(t); });
    connect(results_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
      Open(item->data(Qt::UserRole).toString().toStdString());
    });
    back_->setEnabled(false);
  }

  void Open(const std::string& page) {
    ShowSearch(false);
    if (page == "contents.html" && contentsProvider()) {
      // The first call fetches the stored function, the second runs it, so the contents are
      // written anew each time they are opened.
      browser_->setHtml(QString::fromStdString(contentsProvider()()));
    } else {
      // The root already starts with a colon, so "qrc" in front makes a resource URL:
      // "contents.html" becomes "qrc:/qnwin_help/contents.html".
      browser_->setSource(QUrl(QStringLiteral("qrc") + QString(kHelpRoot) + QString::fromStdString(page)));
    }
    Raise();
  }

  void Search(const QString& keyword) {
    ShowSearch(true);
    searchEdit_->setText(keyword);
    // setText reports a change only when the text differs, so a repeated or empty keyword needs
    // this explicit fill.
    Fill(keyword);
    searchEdit_->setFocus();
    Raise();
  }

  QTextBrowser* browser() const { return browser_; }

 private:
  void ShowSearch(bool on) {
    searchEdit_->setVisible(on);
    results_->setVisible(on);
  }
  void Fill(const QString& text) {
    results_->clear();
    for (const PageInfo& p : pageIndex()) {
      // A title matches anywhere but a keyword only from its start: "int" finds the title
      // "Printing" but not the keyword "print". Empty text lists all pages.
      bool match = text.isEmpty() || p.title.contains(text, Qt::CaseInsensitive);
      for (const QString& k : p.keywords) match = match || k.startsWith(text, Qt::CaseInsensitive);
      if (!match) continue;
      auto* item = new QListWidgetItem(p.title, results_);
      // The visible text is the title; the file name travels with the item so that activating it
      // can open the page.
      item->setData(Qt::UserRole, p.file);
    }
  }
  void Raise() {
    show();
    raise();
  }

  QTextBrowser* browser_;
  QPushButton* back_;
  QLineEdit* searchEdit_;
  QListWidget* results_;
};

// The pointer becomes null by itself when Qt deletes the closed window, and the next request then
// makes a new one.
QPointer<HelpWindow>& helpWindow() {
  static QPointer<HelpWindow> w;
  return w;
}

class HelpWindowService : public HelpService {
 public:
  void Show(const HelpRequest& r) override {
    if (r.command == HELP_QUIT) {
      // Deleting a null pointer does nothing, so quitting without an open window is fine.
      delete helpWindow().data();
      helpWindow().clear();
      return;
    }
    if (!helpWindow()) {
      helpWindow() = new HelpWindow;
      helpWindow()->setAttribute(Qt::WA_DeleteOnClose);
    }
    if (r.command == HELP_PARTIALKEY || r.command == HELP_KEY) {
      helpWindow()->Search(QString::fromStdString(r.keyword));
    } else {
      helpWindow()->Open(HelpPageFor(r.command, r.data));
    }
  }
};

}  // namespace

std::string HelpPageFor(UINT command, HelpData data) {
  switch (command) {
    case HELP_CONTEXT: {
      // Context 12 looks for "context-12.html" and falls back to the contents when that resource
      // is absent.
      const std::string page = "context-" + std::to_string(data) + ".html";
      return pageExists(page) ? page : "contents.html";
    }
    case HELP_CONTENTS: return "contents.html";
    case HELP_HELPONHELP: return "helponhelp.html";
    default: return std::string();
  }
}

BOOL WinHelp(CWnd* window, const char* file, UINT command, HelpData data) {
  // HELP_INDEX has the same value as HELP_CONTENTS and so passes this check too.
  if (command != HELP_CONTEXT && command != HELP_QUIT && command != HELP_CONTENTS && command != HELP_HELPONHELP &&
      command != HELP_KEY && command != HELP_PARTIALKEY) {
    return FALSE;
  }
  HelpRequest r;
  r.window = window;
  r.file = file != nullptr ? file : "";
  r.command = command;
  if (command == HELP_KEY || command == HELP_PARTIALKEY) {
    // For the keyword commands data carries a pointer. The text is copied into the request, and
    // r.data stays 0.
    const char* keyword = reinterpret_cast<const char*>(data);
    r.keyword = keyword != nullptr ? keyword : "";
  } else {
    r.data = data;
  }
  // The result tells only that the command is known; it is TRUE even when no service takes the
  // request.
  if (current() != nullptr) current()->Show(r);
  return TRUE;
}

HelpService* SetHelpService(HelpService* service) {
  // Only the pointer is kept: the caller still owns the service and must keep it alive while it is
  // installed.
  HelpService* previous = current();
  current() = service;
  return previous;
}

void InstallHelpWindowService() {
  // The one static object is reused by later calls, which put it back in place of whatever service
  // is installed then.
  static HelpWindowService service;
  current() = &service;
}

void SetHelpContentsProvider(std::function<std::string()> provider) { contentsProvider() = std::move(provider); }

// The browser belongs to the help window, so the pointer must not be kept past the window's
// closing.
QTextBrowser* HelpWindowBrowser() { return helpWindow() ? helpWindow()->browser() : nullptr; }
