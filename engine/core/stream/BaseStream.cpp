/*
 * Keeps the stream dictionary in a PdfObject of its own, filled from dict by moveTo when dict is
 * non-null, and releases and deletes it at destruction.
 */
#include "engine/core/object/PdfObject.h"
#include "engine/core/stream/Stream.h"

BaseStream::BaseStream(PdfObject* dict) {
  dict_ = new PdfObject();
  if (dict) dict->moveTo(dict_);
}

BaseStream::~BaseStream() {
  dict_->release();
  delete dict_;
}

PdfDict* BaseStream::streamDict() { return dict_->dictValue(); }
