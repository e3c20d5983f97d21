// Documents, views and the multi-document template that binds a document
// class, a child frame class and a view class. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "viewer/framework/CommandRouting.h"
#include "viewer/framework/DocString.h"
#include "viewer/framework/Window.h"

namespace fw {

class DocTemplate;
class MdiChildFrame;
class View;

class Document : public CommandTarget {
 public:
  Document();
  ~Document() override;

  // Opening a file: true when the document holds it. The default accepts.
  virtual bool onOpenDocument(const std::string& path) { return true; }
  virtual bool onNewDocument() { return true; }
  // Closes every frame on the document and deletes it.
  virtual void onCloseDocument();
  // Path, title from the file name, and the recent-file list; false when
  // the path is refused (pathTooLong), which leaves the document as it was.
  virtual bool setPathName(const std::string& path, bool addToRecent = true);
  // Paths and addresses of MAX_PATH (260) characters or more are refused.
  static bool pathTooLong(const std::string& path) { return path.size() >= MAX_PATH; }
  const std::string& pathName() const { return path_; }
  const std::string& title() const { return title_; }
  virtual void setTitle(const std::string& title);
  bool isModified() const { return modified_; }
  void setModified(bool m) { modified_ = m; }

 protected:
  // The path alone, for documents that name themselves.
  void setPathOnly(const std::string& path) { path_ = path; }

 public:

  // Tells every view but sender; hint and argument are pointer-sized.
  void updateAllViews(View* sender, intptr_t hint = 0, intptr_t argument = 0);
  const std::vector<View*>& views() const { return views_; }
  void addView(View* v);
  void removeView(View* v);
  DocTemplate* docTemplate() const { return template_; }

 private:
  friend class DocTemplate;
  std::string path_, title_;
  bool modified_ = false;
  bool closing_ = false;
  std::vector<View*> views_;
  DocTemplate* template_ = nullptr;
};

class View : public Window {
 public:
  ~View() override;
  Document* document() const { return document_; }
  MdiChildFrame* parentFrame() const;
  // After the document is open, before the frame shows: the default sends
  // onUpdate(nullptr, 0, 0).
  virtual void onInitialUpdate();
  // A change of the document; the default repaints.
  virtual void onUpdate(View* sender, intptr_t hint, intptr_t argument);
  virtual void onDraw(HDC dc) {}
  // The view became the active one (or stopped being it).
  virtual void onActivateView(bool active) {}

  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void postNcDestroy() override;

 private:
  friend class Document;
  friend class MdiChildFrame;
  Document* document_ = nullptr;
};

// What a child frame needs to create its view.
struct CreateContext {
  Document* document = nullptr;
  std::function<View*()> newView;
  DocTemplate* docTemplate = nullptr;
};

class DocTemplate : public CommandTarget {
 public:
  using DocumentFactory = std::function<Document*()>;
  using FrameFactory = std::function<MdiChildFrame*()>;
  using ViewFactory = std::function<View*()>;
  // resourceId names the menu, accelerators, icon and document string of
  // the documents' frames (each may be missing).
  DocTemplate(UINT resourceId, DocumentFactory newDocument, FrameFactory newFrame, ViewFactory newView);
  ~DocTemplate() override;

  UINT resourceId() const { return resourceId_; }
  std::string docString(DocField field) const { return docStringField(docString_, field); }
  void setDocString(const std::string& whole) { docString_ = whole; }
  HMENU menu() const { return menu_; }
  HACCEL accelerators() const { return accel_; }
  HICON icon() const { return icon_; }

  // Makes a document, its frame and view; opens path (empty: a new
  // document). On failure nothing stays and the result is none.
  virtual Document* openDocumentFile(const std::string& path, bool makeVisible = true);
  // Closes every document (endSession: without asking).
  virtual void closeAllDocuments(bool endSession);
  // A further frame on an open document (New Window).
  MdiChildFrame* createNewFrame(Document* doc);
  void initialUpdateFrame(MdiChildFrame* frame, Document* doc, bool makeVisible = true);
  const std::vector<Document*>& documents() const { return documents_; }
  void addDocument(Document* doc);
  void removeDocument(Document* doc);
  // The open document of a path (compared without regard to case).
  Document* findDocument(const std::string& path) const;

 private:
  UINT resourceId_;
  DocumentFactory newDocument_;
  FrameFactory newFrame_;
  ViewFactory newView_;
  std::string docString_;
  HMENU menu_ = nullptr;
  HACCEL accel_ = nullptr;
  HICON icon_ = nullptr;
  std::vector<Document*> documents_;
};

}  // namespace fw
