/*
 * Keeps a stream's dictionary in a PdfObject of its own, taking over the given object's value
 * through moveTo.
 */
#include "engine/core/PdfObject.h"
#include "engine/core/Stream.h"

BaseStream::BaseStream(PdfObject* dict) {
  dict_ = new PdfObject();
  if (dict) dict->moveTo(dict_);
}

BaseStream::~BaseStream() {
  dict_->release();
  delete dict_;
}

PdfDict* BaseStream::streamDict() { return dict_->dictValue(); }
