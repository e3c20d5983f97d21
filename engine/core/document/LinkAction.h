// Where links, outline entries and the open action lead: destinations in
// this document, other files, programs, URIs and named viewer actions.
#pragma once

#include <cstdint>

class GString;
class PdfObject;

enum LinkDestKind : int32_t {
  destXYZ = 0,
  destFit = 1,
  destFitH = 2,
  destFitV = 3,
  destFitR = 4,
  destFitB = 5,
  destFitBH = 6,
  destFitBV = 7,
};

class LinkDestination {
 public:
  LinkDestination() = default;
  // Fills the fields from a destination array; isOk tells whether it worked.
  explicit LinkDestination(const PdfObject* array) { parse(array); }
  void parse(const PdfObject* array);
  void copyFrom(const LinkDestination& other);
  LinkDestination* clone() const;

  bool isOk() const { return ok_ != 0; }
  LinkDestKind kind() const { return kind_; }
  bool pageIsRef() const { return pageIsRef_ != 0; }
  // 1-based page number, or the page object's number when pageIsRef.
  int page() const { return page_; }
  int pageGen() const { return pageGen_; }
  double left() const { return left_; }
  double bottom() const { return bottom_; }
  double right() const { return right_; }
  double top() const { return top_; }
  double zoom() const { return zoom_; }
  bool changeLeft() const { return changeLeft_ != 0; }
  bool changeTop() const { return changeTop_ != 0; }
  bool changeZoom() const { return changeZoom_ != 0; }

 private:
  LinkDestKind kind_ = destXYZ;
  int32_t pageIsRef_ = 0;
  int32_t page_ = 0;
  int32_t pageGen_ = 0;
  double left_ = 0, bottom_ = 0, right_ = 0, top_ = 0, zoom_ = 0;
  int32_t changeLeft_ = 0, changeTop_ = 0, changeZoom_ = 0;
  int32_t ok_ = 0;
};

enum LinkActionKind : int {
  linkGoTo = 0,
  linkGoToR = 1,
  linkLaunch = 2,
  linkURI = 3,
  linkNamed = 4,
  linkUnknown = 5,
};

class AnnotLinkAction {
 public:
  AnnotLinkAction() = default;
  AnnotLinkAction(const AnnotLinkAction&) = delete;
  AnnotLinkAction& operator=(const AnnotLinkAction&) = delete;
  virtual ~AnnotLinkAction() = default;
  virtual bool isOk() const = 0;
  virtual int kind() const = 0;
};

class AnnotLinkGoTo : public AnnotLinkAction {
 public:
  // dest: the "D" value (name, string or array).
  explicit AnnotLinkGoTo(const PdfObject* dest);
  ~AnnotLinkGoTo() override;
  bool isOk() const override { return dest_ || namedDest_; }
  int kind() const override { return linkGoTo; }
  const LinkDestination* dest() const { return dest_; }
  const GString* namedDest() const { return namedDest_; }

 private:
  LinkDestination* dest_ = nullptr;
  GString* namedDest_ = nullptr;
};

class AnnotLinkGoToR : public AnnotLinkAction {
 public:
  AnnotLinkGoToR(const PdfObject* fileSpec, const PdfObject* dest);
  ~AnnotLinkGoToR() override;
  bool isOk() const override { return fileName_ && (dest_ || namedDest_); }
  int kind() const override { return linkGoToR; }
  const GString* fileName() const { return fileName_; }
  const LinkDestination* dest() const { return dest_; }
  const GString* namedDest() const { return namedDest_; }

 private:
  GString* fileName_ = nullptr;
  LinkDestination* dest_ = nullptr;
  GString* namedDest_ = nullptr;
};

class AnnotLinkLaunch : public AnnotLinkAction {
 public:
  explicit AnnotLinkLaunch(const PdfObject* actionDict);
  ~AnnotLinkLaunch() override;
  bool isOk() const override { return fileName_ != nullptr; }
  int kind() const override { return linkLaunch; }
  const GString* fileName() const { return fileName_; }
  const GString* params() const { return params_; }

 private:
  GString* fileName_ = nullptr;
  GString* params_ = nullptr;
};

class AnnotLinkURI : public AnnotLinkAction {
 public:
  explicit AnnotLinkURI(const PdfObject* uri);
  ~AnnotLinkURI() override;
  bool isOk() const override { return uri_ != nullptr; }
  int kind() const override { return linkURI; }
  const GString* uri() const { return uri_; }

 private:
  GString* uri_ = nullptr;
};

class AnnotLinkNamed : public AnnotLinkAction {
 public:
  explicit AnnotLinkNamed(const PdfObject* name);
  ~AnnotLinkNamed() override;
  bool isOk() const override { return name_ != nullptr; }
  int kind() const override { return linkNamed; }
  const GString* name() const { return name_; }

 private:
  GString* name_ = nullptr;
};

class AnnotLinkUnknown : public AnnotLinkAction {
 public:
  explicit AnnotLinkUnknown(const char* actionName);
  ~AnnotLinkUnknown() override;
  bool isOk() const override { return true; }
  int kind() const override { return linkUnknown; }
  const GString* actionName() const { return name_; }

 private:
  GString* name_;
};

// A new action that is ok, or null (not a dictionary, no "S" name, or
// not usable).
AnnotLinkAction* makeLinkAction(const PdfObject* action);
// A GoTo action for a destination value (name, string or array), or null.
AnnotLinkAction* makeGoToActionFromDest(const PdfObject* dest);
// A file specification (string or dictionary) as a Windows path, or null.
GString* fileSpecToPath(const PdfObject* fileSpec);
