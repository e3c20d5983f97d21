/*
 * Keeps documents, views and templates linked to one another. A Document lists its views and
 * points to its template, a View points back to its document, and a template lists its documents.
 * Each side unlinks itself when destroyed. openDocumentFile runs the fixed order: create and
 * register the document, open it or start it new, create its frame and view, set the path and
 * title, then run the initial update and show the frame. onCloseDocument takes down frames until
 * no view is left and then deletes the document itself.
 */
#include "viewer/framework/Document.h"

#include <algorithm>
#include <cctype>

#include "viewer/framework/Application.h"
#include "viewer/framework/CommandIds.h"
#include "viewer/framework/Frame.h"

namespace fw {

namespace {
bool samePathText(const std::string& a, const std::string& b) {
  // Lengths must match, and then each byte is compared after tolower, so "C:\A.txt" matches
  // "c:\a.TXT"; separators and relative parts are not normalised.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
         });
}
}  // namespace

Document::Document() = default;

Document::~Document() {
  // Unlinks from the template so that findDocument and closeAllDocuments never reach a deleted
  // document.
  if (template_) template_->removeDocument(this);
}

void Document::setTitle(const std::string& title) {
  title_ = title;
  for (View* v : views_)
    if (MdiChildFrame* f = v->parentFrame()) f->updateFrameTitle();
}

bool Document::setPathName(const std::string& path, bool addToRecent) {
  // A refused path leaves the path, the title and the recent list untouched.
  if (pathTooLong(path)) return false;
  path_ = path;
  size_t slash = path.find_last_of("\\/");
  // The title is the part after the last slash of either kind: "C:\docs\a.pdf" gives "a.pdf", and
  // a path with no slash is used whole.
  setTitle(slash == std::string::npos ? path : path.substr(slash + 1));
  if (addToRecent)
    if (Application* app = Application::instance()) app->addToRecentFileList(path);
  return true;
}

void Document::addView(View* v) {
  // A duplicate add is ignored, but the back pointer is set anyway.
  if (std::find(views_.begin(), views_.end(), v) == views_.end()) views_.push_back(v);
  v->document_ = this;
}

void Document::removeView(View* v) {
  views_.erase(std::remove(views_.begin(), views_.end(), v), views_.end());
  v->document_ = nullptr;
}

void Document::updateAllViews(View* sender, intptr_t hint, intptr_t argument) {
  // A view may go away while others answer: walk a copy.
  std::vector<View*> copy = views_;
  for (View* v : copy)
    if (v != sender && std::find(views_.begin(), views_.end(), v) != views_.end()) v->onUpdate(sender, hint, argument);
}

void Document::onCloseDocument() {
  // Guards against re-entry while frames are being torn down.
  if (closing_) return;
  closing_ = true;
  // Destroying a frame removes its view from the list.
  while (!views_.empty()) {
    View* v = views_.front();
    MdiChildFrame* f = v->parentFrame();
    if (f && f->hwnd()) {
      HWND fw = f->hwnd();
      HWND client = GetParent(fw);
      // WM_MDIDESTROY asks the MDI client to destroy the child; DestroyWindow covers the case
      // where the window still exists afterwards.
      SendMessageA(client, WM_MDIDESTROY, (WPARAM)fw, 0);
      if (IsWindow(fw)) DestroyWindow(fw);
    } else {
      removeView(v);
    }
  }
  // The document deletes itself, so callers must not touch it after this; its destructor removes
  // it from the template.
  delete this;
}

View::~View() {
  if (document_) document_->removeView(this);
}

MdiChildFrame* View::parentFrame() const {
  // Walks up the ancestors to the first window whose object is an MdiChildFrame; a view without a
  // window has none.
  for (HWND w = hwnd_ ? GetParent(hwnd_) : nullptr; w; w = GetParent(w))
    if (auto* f = dynamic_cast<MdiChildFrame*>(Window::fromHandle(w))) return f;
  return nullptr;
}

void View::onInitialUpdate() { onUpdate(nullptr, 0, 0); }

void View::onUpdate(View*, intptr_t, intptr_t) {
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

LRESULT View::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT painted;
  // Unlike the tabs, views keep the default background erase.
  if (answerPaint(msg, wParam, paintPrintClient, [this](HDC dc) { onDraw(dc); }, painted)) return painted;
  switch (msg) {
    case WM_MOUSEACTIVATE: {
      // A click in an inactive document's view activates its frame.
      if (MdiChildFrame* f = parentFrame())
        if (!f->isActive()) f->activate();
      break;
    }
    case WM_SETFOCUS:
      if (MdiChildFrame* f = parentFrame()) f->setActiveView(this);
      break;
    default:
      break;
  }
  return defaultProc(msg, wParam, lParam);
}

void View::postNcDestroy() {
  if (document_) document_->removeView(this);
  // The View object dies with its window, so its owner must not delete it as well.
  delete this;
}

DocTemplate::DocTemplate(UINT resourceId, DocumentFactory newDocument, FrameFactory newFrame, ViewFactory newView)
    : resourceId_(resourceId),
      newDocument_(std::move(newDocument)),
      newFrame_(std::move(newFrame)),
      newView_(std::move(newView)) {
  HINSTANCE m = moduleHandle();
  // Any of these may be missing; the Load calls then return null.
  docString_ = loadStringResource(resourceId, m);
  menu_ = LoadMenuA(m, MAKEINTRESOURCEA(resourceId));
  accel_ = LoadAcceleratorsA(m, MAKEINTRESOURCEA(resourceId));
  icon_ = LoadIconA(m, MAKEINTRESOURCEA(resourceId));
}

DocTemplate::~DocTemplate() {
  // Documents left at exit: their windows are gone with the main frame.
  std::vector<Document*> left = documents_;
  for (Document* d : left) {
    // Clearing template_ first keeps the document's destructor from editing documents_ during this
    // loop.
    d->template_ = nullptr;
    delete d;
  }
  // Only the menu is destroyed; resource icons and accelerator tables are not released by hand.
  if (menu_) DestroyMenu(menu_);
}

void DocTemplate::addDocument(Document* doc) {
  documents_.push_back(doc);
  doc->template_ = this;
}

void DocTemplate::removeDocument(Document* doc) {
  documents_.erase(std::remove(documents_.begin(), documents_.end(), doc), documents_.end());
  // The back pointer is cleared only when it points at this template.
  if (doc->template_ == this) doc->template_ = nullptr;
}

Document* DocTemplate::findDocument(const std::string& path) const {
  // An empty path never matches, so untitled documents are never found by path.
  if (path.empty()) return nullptr;
  for (Document* d : documents_)
    if (samePathText(d->pathName(), path)) return d;
  return nullptr;
}

MdiChildFrame* DocTemplate::createNewFrame(Document* doc) {
  Application* app = Application::instance();
  auto* main = app ? dynamic_cast<MdiFrame*>(app->mainWindow()) : nullptr;
  if (!main || !newFrame_) return nullptr;
  MdiChildFrame* frame = newFrame_();
  if (!frame) return nullptr;
  CreateContext ctx;
  ctx.document = doc;
  ctx.newView = newView_;
  ctx.docTemplate = this;
  if (!frame->createChild(main, &ctx)) {
    // The frame object is gone either way (with its window, or by itself).
    return nullptr;
  }
  return frame;
}

void DocTemplate::initialUpdateFrame(MdiChildFrame* frame, Document* doc, bool makeVisible) {
  if (!frame) return;
  std::vector<View*> views;
  // Only views inside this frame get the initial update; views of the same document in other
  // frames are left as they are.
  for (View* v : doc->views())
    if (v->parentFrame() == frame) views.push_back(v);
  for (View* v : views) v->onInitialUpdate();
  frame->updateFrameTitle();
  if (makeVisible) {
    MdiFrame* main = frame->mdiFrame();
    // In tabbed mode activation goes through the main frame so that the tab row follows it.
    if (main && main->tabsEnabled()) {
      ShowWindow(frame->hwnd(), SW_SHOW);
      main->activateChild(frame);
    } else {
      ShowWindow(frame->hwnd(), SW_SHOW);
      frame->activate();
    }
  }
}

Document* DocTemplate::openDocumentFile(const std::string& path, bool makeVisible) {
  Application* app = Application::instance();
  if (!newDocument_) return nullptr;
  Document* doc = newDocument_();
  if (!doc) return nullptr;
  // Registered before opening, so the failure path below can tell whether the document still
  // exists.
  addDocument(doc);
  // The document opens before its window is made: one that does not open
  // never shows a window or a tab (not while a password is asked for
  // either). A path too long for the system is refused before anything is
  // read.
  bool refused = Document::pathTooLong(path);
  bool ok = !refused && (path.empty() ? doc->onNewDocument() : doc->onOpenDocument(path));
  if (!ok) {
    // A document already taken out of the list is not deleted a second time.
    if (std::find(documents_.begin(), documents_.end(), doc) != documents_.end()) delete doc;
    // A path that is too long is reported as invalid; any other failure is reported as an open
    // failure.
    if (app) refused ? app->reportInvalidPath(path) : app->reportOpenFailure(path);
    return nullptr;
  }
  MdiChildFrame* frame = createNewFrame(doc);
  if (!frame) {
    // Opened, but without a window: closed again.
    doc->onCloseDocument();
    if (app) app->reportOpenFailure(path);
    return nullptr;
  }
  if (!path.empty() && !doc->setPathName(path, true)) {
    // Opened but refused its name: closed as the user would close it.
    doc->onCloseDocument();
    if (app) app->reportInvalidPath(path);
    return nullptr;
  }
  if (path.empty()) {
    // A new document takes the docName field of the document string, or "Untitled" when that field
    // is empty.
    std::string name = docString(DocField::docName);
    if (name.empty()) name = "Untitled";
    doc->setTitle(name);
  }
  initialUpdateFrame(frame, doc, makeVisible);
  return doc;
}

void DocTemplate::closeAllDocuments(bool endSession) {
  std::vector<Document*> docs = documents_;
  for (Document* d : docs)
    if (std::find(documents_.begin(), documents_.end(), d) != documents_.end()) d->onCloseDocument();
}

}  // namespace fw
