#pragma once
// Graphics objects built from the text form of ObjectText.h, for tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/graphics/ObjectText.h"

// The T that T::parseObject builds from text; a reference is fetched
// first, as callers hand the parsers fetched objects. Null when the text
// is not a value (a test failure) or when T does not parse.
template <class T>
std::unique_ptr<T> parseTextAs(const std::string& text, XrefTable* xref = nullptr) {
  PdfObject obj;
  if (!parseObjectText(text, &obj, xref)) {
    ADD_FAILURE() << "bad object text: " << text;
    return nullptr;
  }
  if (obj.isRef()) {
    PdfObject fetched;
    obj.resolve(xref, &fetched);
    obj.release();
    fetched.moveTo(&obj);
  }
  std::unique_ptr<T> parsed(T::parseObject(&obj));
  obj.release();
  return parsed;
}
