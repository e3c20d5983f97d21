/*
 * Runs PDF content streams against an output device, following the nesting of resources, graphics
 * states and marked content. A ResourceScope holds one level of resource dictionaries, and its
 * lookups walk outward from the innermost scope, so form resources shadow page resources. run
 * reads objects from the parser and collects operands until an operator arrives. executeOperator
 * then finds that operator in a sorted table through a hash of its packed name, checks the operand
 * count and types, and calls the handler. runNested sets a floor for the graphics-state stack and
 * for the marked-content stack before a nested stream runs, so that stream cannot pop state
 * belonging to the content around it.
 */
#include "engine/graphics/ContentInterpreter.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/core/document/OptionalContent.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/object/PdfParser.h"
#include "engine/core/object/PdfTokenizer.h"
#include "engine/core/object/XrefTable.h"
#include "engine/graphics/GfxPattern.h"
#include "engine/graphics/GfxShading.h"
#include "engine/graphics/font/FontCache.h"
#include "engine/graphics/font/FontProgramCache.h"
#include "engine/graphics/font/GfxFont.h"

// ---------------------------------------------------------------- resources

ResourceScope::ResourceScope(XrefTable* xref, PdfDict* resources, ResourceScope* enclosing)
    : xref(xref), enclosing(enclosing) {
  // Without a resources dictionary nothing is looked up here, and lookups pass through to the
  // enclosing scope for any member that is not a dictionary.
  if (!resources) return;
  // The font entry is kept unfetched: a reference is the font dictionary's
  // identity. Only a dictionary (directly or behind the reference) counts.
  PdfObject raw;
  // The raw lookup keeps an indirect reference as it is, so fontsRef can record it below.
  resources->lookupRaw("Font", &raw);
  if (raw.isRef()) {
    PdfObject fetched;
    raw.resolve(xref, &fetched);
    if (fetched.isDict()) {
      // fontsRef is set only here; fontDictionary passes it on only when its num is non-negative.
      fontsRef = raw.refValue();
      fetched.moveTo(&fonts);
    }
    fetched.release();
  } else if (raw.isDict()) {
    raw.moveTo(&fonts);
  }
  raw.release();
  // The other categories are stored already fetched, since only fonts need a reference as
  // identity.
  resources->lookup("XObject", &xObjects);
  resources->lookup("ColorSpace", &colorSpaces);
  resources->lookup("Pattern", &patterns);
  resources->lookup("Shading", &shadings);
  resources->lookup("ExtGState", &extGStates);
  resources->lookup("Properties", &properties);
}

ResourceScope::~ResourceScope() {
  // fontDict is owned by this scope and is created lazily by fontDictionary, so it may still be
  // null here.
  delete fontDict;
  fonts.release();
  xObjects.release();
  colorSpaces.release();
  patterns.release();
  shadings.release();
  extGStates.release();
  properties.release();
}

// Walks from this scope through its enclosing scopes, reading the member chosen by the
// pointer-to-member in each scope that holds a dictionary. The first hit that is neither null nor
// none wins, so a name defined in both a form's and a page's XObject dictionary resolves to the
// form's entry. fetch chooses between a resolved value and a raw one. After a total miss, out is
// null and the result is false.
bool ResourceScope::lookupIn(PdfObject ResourceScope::*which, const char* name, PdfObject* out, bool fetch) {
  for (ResourceScope* s = this; s; s = s->enclosing) {
    PdfObject& dict = s->*which;
    if (!dict.isDict()) continue;
    if (fetch)
      dict.dictLookup(name, out);
    else
      dict.dictLookupRaw(name, out);
    if (!out->isNull() && !out->isNone()) return true;
    // A miss is released so out can be filled again by the next scope.
    out->release();
  }
  out->makeNull();
  return false;
}

bool ResourceScope::findXObject(const char* name, PdfObject* out) {
  return lookupIn(&ResourceScope::xObjects, name, out, true);
}

bool ResourceScope::findPropertiesRaw(const char* name, PdfObject* out) {
  return lookupIn(&ResourceScope::properties, name, out, false);
}

bool ResourceScope::findXObjectRef(const char* name, PdfObject* out) {
  // Raw, so an indirect XObject stays a reference that can identify it.
  return lookupIn(&ResourceScope::xObjects, name, out, false);
}

void ResourceScope::findColorSpace(const char* name, PdfObject* out) {
  // The found flag is dropped; callers see a null out when the name is missing.
  lookupIn(&ResourceScope::colorSpaces, name, out, true);
}

GfxPattern* ResourceScope::findPattern(const char* name) {
  PdfObject obj;
  if (!lookupIn(&ResourceScope::patterns, name, &obj, true)) return nullptr;
  // The pattern is parsed anew on every call; nothing is cached in the scope.
  GfxPattern* pattern = GfxPattern::parseObject(&obj);
  obj.release();
  return pattern;
}

GfxShading* ResourceScope::findShading(const char* name) {
  PdfObject obj;
  if (!lookupIn(&ResourceScope::shadings, name, &obj, true)) return nullptr;
  GfxShading* shading = GfxShading::parseObject(&obj);
  obj.release();
  return shading;
}

FontDictionary* ResourceScope::fontDictionary() {
  if (!fontDictMade) {
    // The flag is set before the build, so a scope whose fonts entry is not a dictionary is not
    // examined again and keeps a null fontDict.
    fontDictMade = true;
    if (fonts.isDict())
      fontDict = new FontDictionary(xref, fontsRef.num >= 0 ? &fontsRef : nullptr, fonts.dictValue(),
                                    FontCache::forDocument(xref));
  }
  return fontDict;
}

GfxFont* ResourceScope::findFont(const char* tag) {
  // Walks the same inner-to-outer chain as lookupIn, building each scope's font dictionary on
  // first use.
  for (ResourceScope* s = this; s; s = s->enclosing) {
    FontDictionary* fd = s->fontDictionary();
    if (!fd) continue;
    if (GfxFont* font = fd->find(tag)) return font;
  }
  return nullptr;
}

bool ResourceScope::findGraphicsStateDict(const char* name, PdfObject* out) {
  return lookupIn(&ResourceScope::extGStates, name, out, true);
}

// ----------------------------------------------------------- operator table

#define CI &ContentInterpreter::
// Eleven copies of operand type 7; three of them fill the 33 operand slots declared for SCN and
// scn.
#define N7x11 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7

// Sorted by name in byte order for the binary search.
struct OperatorTable {
  // Each entry gives a name, an operand count (a negative count means at most its absolute value),
  // the operand types checked by position, and the handler.
  static const OperatorTableEntry entries[];
  static const int count;
};

// Shading operators take their operands and do nothing until their
// handlers exist.
const OperatorTableEntry OperatorTable::entries[] = {
    {"\"", 3, {2, 2, 3}, CI opMoveSetShowText},
    {"'", 1, {3}, CI opMoveShowText},
    {"B", 0, {8}, CI opFillStroke},
    {"B*", 0, {8}, CI opEOFillStroke},
    {"BDC", 2, {4, 6}, CI opBeginMarkedContent},
    {"BI", 0, {8}, CI opBeginImage},
    {"BMC", 1, {4}, CI opBeginMarkedContent},
    {"BT", 0, {8}, CI opBeginText},
    {"BX", 0, {8}, CI opSkip},
    {"CS", 1, {4}, CI opSetStrokeColorSpace},
    {"DP", 2, {4, 6}, CI opMarkPoint},
    {"Do", 1, {4}, CI opXObject},
    {"EI", 0, {8}, CI opSkip},
    {"EMC", 0, {8}, CI opEndMarkedContent},
    {"ET", 0, {8}, CI opEndText},
    {"EX", 0, {8}, CI opSkip},
    {"F", 0, {8}, CI opFill},
    {"G", 1, {2}, CI opSetStrokeGray},
    {"ID", 0, {8}, CI opSkip},
    {"J", 1, {1}, CI opSetLineCap},
    {"K", 4, {2, 2, 2, 2}, CI opSetStrokeCMYK},
    {"M", 1, {2}, CI opSetMiterLimit},
    {"MP", 1, {4}, CI opMarkPoint},
    {"Q", 0, {8}, CI opRestore},
    {"RG", 3, {2, 2, 2}, CI opSetStrokeRGB},
    {"S", 0, {8}, CI opStroke},
    {"SC", -4, {2, 2, 2, 2}, CI opSetStrokeColor},
    {"SCN", -33, {N7x11, N7x11, N7x11}, CI opSetStrokeColorN},
    {"T*", 0, {8}, CI opTextNextLine},
    {"TD", 2, {2, 2}, CI opTextMoveSet},
    {"TJ", 1, {5}, CI opShowSpaceText},
    {"TL", 1, {2}, CI opSetTextLeading},
    {"Tc", 1, {2}, CI opSetCharSpacing},
    {"Td", 2, {2, 2}, CI opTextMove},
    {"Tf", 2, {4, 2}, CI opSetFont},
    {"Tj", 1, {3}, CI opShowText},
    {"Tm", 6, {2, 2, 2, 2, 2, 2}, CI opSetTextMatrix},
    {"Tr", 1, {1}, CI opSetTextRender},
    {"Ts", 1, {2}, CI opSetTextRise},
    {"Tw", 1, {2}, CI opSetWordSpacing},
    {"Tz", 1, {2}, CI opSetHorizScaling},
    {"W", 0, {8}, CI opClip},
    {"W*", 0, {8}, CI opEOClip},
    {"b", 0, {8}, CI opCloseFillStroke},
    {"b*", 0, {8}, CI opCloseEOFillStroke},
    {"c", 6, {2, 2, 2, 2, 2, 2}, CI opCurveTo},
    {"cm", 6, {2, 2, 2, 2, 2, 2}, CI opConcat},
    {"cs", 1, {4}, CI opSetFillColorSpace},
    {"d", 2, {5, 2}, CI opSetDash},
    {"d0", 2, {2, 2}, CI opSetCharWidth},
    {"d1", 6, {2, 2, 2, 2, 2, 2}, CI opSetCacheDevice},
    {"f", 0, {8}, CI opFill},
    {"f*", 0, {8}, CI opEOFill},
    {"g", 1, {2}, CI opSetFillGray},
    {"gs", 1, {4}, CI opSetExtGState},
    {"h", 0, {8}, CI opClosePath},
    {"i", 1, {2}, CI opSetFlatness},
    {"j", 1, {1}, CI opSetLineJoin},
    {"k", 4, {2, 2, 2, 2}, CI opSetFillCMYK},
    {"l", 2, {2, 2}, CI opLineTo},
    {"m", 2, {2, 2}, CI opMoveTo},
    {"n", 0, {8}, CI opEndPath},
    {"q", 0, {8}, CI opSave},
    {"re", 4, {2, 2, 2, 2}, CI opRectangle},
    {"rg", 3, {2, 2, 2}, CI opSetFillRGB},
    {"ri", 1, {4}, CI opSkip},
    {"s", 0, {8}, CI opCloseStroke},
    {"sc", -4, {2, 2, 2, 2}, CI opSetFillColor},
    {"scn", -33, {N7x11, N7x11, N7x11}, CI opSetFillColorN},
    {"sh", 1, {4}, CI opShFill},
    {"v", 4, {2, 2, 2, 2}, CI opCurveTo1},
    {"w", 1, {2}, CI opSetLineWidth},
    {"y", 4, {2, 2, 2, 2}, CI opCurveTo2},
};
const int OperatorTable::count = (int)(sizeof(OperatorTable::entries) / sizeof(OperatorTable::entries[0]));
// Adding or removing an operator requires updating this count; the 256 hash slots must stay well
// above it.
static_assert(sizeof(OperatorTable::entries) / sizeof(OperatorTable::entries[0]) == 73, "operator table size");

#undef CI
#undef N7x11

namespace {

// An operator name of one to three bytes packed into a number (0 for any
// other length).
uint32_t packOperatorName(const char* name) {
  // Bytes are packed low-first, so "cm" becomes 0x63 | 0x6D << 8 = 0x6D63. An empty name also
  // yields 0, which findOperator treats as no operator.
  uint32_t key = 0;
  for (int i = 0; name[i]; ++i) {
    // Reached only when a fourth byte exists, so names longer than three bytes never match.
    if (i == 3) return 0;
    key |= (uint32_t)(uint8_t)name[i] << (8 * i);
  }
  return key;
}

// With 73 entries in 256 slots, the table is under 30% full, so probes stay short and an empty
// slot always exists to end a miss.
constexpr int kOperatorSlots = 256;

// Multiplicative hashing: the 32-bit product wraps, and its top 8 bits pick a slot from 0 to 255.
int operatorSlot(uint32_t key) { return (int)((key * 2654435761u) >> 24); }

}  // namespace

// Every operator of every content stream is looked up: by its packed name
// in an open-addressed table built once, not by comparing strings.
const OperatorTableEntry* ContentInterpreter::findOperator(const char* name) {
  // Built once, on first use, with linear probing; each slot holds an entry index, or -1 when
  // empty.
  static const std::array<int16_t, kOperatorSlots> slots = [] {
    std::array<int16_t, kOperatorSlots> t;
    t.fill(-1);
    for (int i = 0; i < OperatorTable::count; ++i) {
      int h = operatorSlot(packOperatorName(OperatorTable::entries[i].name));
      while (t[h] >= 0) h = (h + 1) % kOperatorSlots;
      t[h] = (int16_t)i;
    }
    return t;
  }();
  const uint32_t key = packOperatorName(name);
  if (!key) return nullptr;
  // Comparing packed keys is exact, because a name of one to three non-NUL bytes packs to a unique
  // number.
  for (int h = operatorSlot(key);; h = (h + 1) % kOperatorSlots) {
    const int e = slots[h];
    if (e < 0) return nullptr;
    if (packOperatorName(OperatorTable::entries[e].name) == key) return &OperatorTable::entries[e];
  }
}

// Props accepts an inline dictionary or a resource name, and SCN accepts a component or a pattern
// name. An unknown type code matches nothing, which rejects the operator.
bool ContentInterpreter::operandMatches(const PdfObject* obj, int type) {
  switch (type) {
    case operandBool: return obj->isBool();
    case operandInt: return obj->isInt();
    case operandNumber: return obj->isNumber();
    case operandString: return obj->isString();
    case operandName: return obj->isName();
    case operandArray: return obj->isArray();
    case operandProps: return obj->isDict() || obj->isName();
    case operandSCN: return obj->isNumber() || obj->isName();
    default: return false;
  }
}

// ---------------------------------------------------------- construction

ContentInterpreter::ContentInterpreter(XrefTable* xref, OutputDev* out, int pageNum, PdfDict* resources,
                                       double hDPI, double vDPI, const PdfRect* box, const PdfRect* cropBox,
                                       int rotate, int ocMask, AbortCallback abortCheck, void* abortData)
    : xref(xref), out(out) {
  // The resource scope comes first; the state and device setup below do not depend on it.
  initCommon(resources);
  PageBox pb{box->x1, box->y1, box->x2, box->y2};
  state = new GfxGraphicsState(hDPI, vDPI, pb, rotate, out->isTopDown());
  out->beginPage(pageNum, state);
  // The device gets the default matrix before refreshAllState, so the refresh sees the page's base
  // transform.
  out->setDefaultMatrix(state->ctm);
  out->refreshAllState(state);
  // baseMtx keeps the initial CTM for the whole run.
  for (int i = 0; i < 6; ++i) baseMtx[i] = state->ctm[i];
  this->ocMask = ocMask;
  finishSetup(cropBox, abortCheck, abortData);
}

ContentInterpreter::ContentInterpreter(XrefTable* xref, OutputDev* out, PdfDict* resources, const PdfRect* box,
                                       const PdfRect* cropBox, AbortCallback abortCheck, void* abortData)
    : xref(xref), out(out) {
  initCommon(resources);
  // formFlag keeps the destructor from calling finishPage; this constructor never calls beginPage.
  formFlag = true;
  PageBox pb{box->x1, box->y1, box->x2, box->y2};
  // Fixed at 72 DPI, with no rotation and bottom-up coordinates, independent of the device.
  state = new GfxGraphicsState(72, 72, pb, 0, false);
  for (int i = 0; i < 6; ++i) baseMtx[i] = state->ctm[i];
  ocMask = outputPurposePrint;
  finishSetup(cropBox, abortCheck, abortData);
}

// The abort callback, and the crop box as the first clip when one is given.
void ContentInterpreter::finishSetup(const PdfRect* cropBox, AbortCallback abortCheck, void* abortData) {
  this->abortCheck = abortCheck;
  this->abortData = abortData;
  if (cropBox) {
    // The crop rectangle is built as a closed path, set as the clip in both state and device, and
    // then cleared, so the first content path starts empty.
    state->moveTo(cropBox->x1, cropBox->y1);
    state->lineTo(cropBox->x2, cropBox->y1);
    state->lineTo(cropBox->x2, cropBox->y2);
    state->lineTo(cropBox->x1, cropBox->y2);
    state->closeSubpath();
    state->clipToPath();
    out->clipToPath(state);
    state->clearPath();
  }
}

void ContentInterpreter::initCommon(PdfDict* resources) {
  // Tracing is on only when settings exist and the trace flag is nonzero.
  trace = theEngineSettings && theEngineSettings->getTraceOperators() != 0;
  // The base scope has no enclosing scope; the destructor pops scopes until res is null.
  res = new ResourceScope(xref, resources, nullptr);
}

ContentInterpreter::~ContentInterpreter() {
  // Each save still open is restored so the device sees a restore for every save it saw.
  while (state->hasSaved()) {
    state = state->restore();
    --saveDepth;
    out->onRestoreState(state);
  }
  if (!formFlag) out->finishPage();
  while (res) popResourceScope();
  delete state;
  // Programs read for fonts that no device loaded in this run.
  if (FontProgramCache* programs = FontProgramCache::ofDocument(xref)) programs->clear();
}

// ------------------------------------------------------------- main loop

void ContentInterpreter::runContents(PdfObject* obj, bool topLevel) {
  // In an array every element must be a stream; if one is not, nothing runs at all.
  if (obj->isArray()) {
    for (int i = 0; i < obj->arrayCount(); ++i) {
      PdfObject item;
      obj->arrayGet(i, &item);
      bool isStream = item.isStream();
      item.release();
      if (!isStream) return;
    }
  } else if (!obj->isStream()) {
    return;
  }
  // Owned here so a memory failure unwinding through run() frees it.
  struct ParserScope {
    // On destruction, slot (the parser member) is set to null before owned deletes the parser, so
    // the member never points to freed memory.
    PdfParser*& slot;
    std::unique_ptr<PdfParser> owned;
    ~ParserScope() { slot = nullptr; }
  } scope{parser, std::unique_ptr<PdfParser>(new PdfParser(xref, new PdfTokenizer(xref, obj), false))};
  parser = scope.owned.get();
  // A nested run's marked content ends with it: an EMC there cannot end a
  // section of the content around it, nor an open section outlast it.
  const size_t savedFloor = mcFloor;
  // Example: with two sections open outside, the floor becomes 2, so an EMC inside finds size 2
  // and pops nothing. The resize after run drops any sections opened inside and left open.
  mcFloor = mcHidden.size();
  run(topLevel);
  mcHidden.resize(mcFloor);
  mcFloor = savedFloor;
}

void ContentInterpreter::run(bool topLevel) {
  // Operands collect until an operator arrives; then they are dispatched and released.
  opCounter = 0;
  int abortMark = 0;
  PdfObject args[maxOperatorArgs];
  int numArgs = 0;
  PdfObject obj;
  // Operands hold references; release them however the loop ends.
  struct OperandScope {
    PdfObject& obj;
    PdfObject* args;
    int& count;
    ~OperandScope() {
      obj.release();
      for (int i = 0; i < count; ++i) args[i].release();
    }
  } operands{obj, args, numArgs};
  parser->readObject(&obj);
  while (!obj.isEOF()) {
    if (obj.isCommand()) {
      if (trace) {
        fputs(obj.commandValue(), stdout);
        for (int i = 0; i < numArgs; ++i) {
          fputc(' ', stdout);
          args[i].dumpTo(stdout);
        }
        fputc('\n', stdout);
        fflush(stdout);
      }
      // Marked content always runs, so sections nest and end; q, Q, BT and
      // ET keep the state stack and text objects paired around hidden
      // content.
      if (!optionalContentGate() || obj.isCommandEqual("EMC") || obj.isCommandEqual("BDC") ||
          obj.isCommandEqual("BMC") || obj.isCommandEqual("q") || obj.isCommandEqual("Q") ||
          obj.isCommandEqual("BT") || obj.isCommandEqual("ET"))
        executeOperator(&obj, args, numArgs);
      else if (obj.isCommandEqual("BI"))
        doInlineImage(false);  // hidden, but its data is still no content
      obj.release();
      for (int i = 0; i < numArgs; ++i) args[i].release();
      numArgs = 0;
      // Every 20000 operators the device is flushed and the counter restarts.
      if (++opCounter >= 20000) {
        out->flush();
        opCounter = 0;
      }
      if (abortCheck) {
        // After the counter restarts, the mark follows it down. Example: mark 19990 at a flush,
        // next counter 1, so the mark becomes 1 and the callback is not skipped for a whole cycle.
        if (opCounter < abortMark) abortMark = opCounter;
        // The callback is polled at most once every 11 operators.
        if (opCounter - abortMark > 10) {
          if (abortCheck(abortData)) break;
          abortMark = opCounter;
        }
      }
    } else if (numArgs < maxOperatorArgs) {
      obj.moveTo(&args[numArgs++]);
    } else {
      if (trace) {
        fputs("throwing away arg: ", stdout);
        obj.dumpTo(stdout);
        fputc('\n', stdout);
        fflush(stdout);
      }
      obj.release();
    }
    parser->readObject(&obj);
  }
  // Leftover operands at the end of the stream are only traced; OperandScope releases them.
  if (numArgs > 0 && trace) {
    printf("%d leftovers:", numArgs);
    for (int i = 0; i < numArgs; ++i) {
      fputc(' ', stdout);
      args[i].dumpTo(stdout);
    }
    fputc('\n', stdout);
    fflush(stdout);
  }
  // Only the top-level run flushes at the end; a nested run leaves flushing to it.
  if (topLevel && opCounter > 0) out->flush();
}

void ContentInterpreter::executeOperator(PdfObject* cmd, PdfObject* args, int numArgs) {
  const OperatorTableEntry* op = findOperator(cmd->commandValue());
  if (!op) return;
  if (op->operandCount >= 0) {
    // Too few operands drops the operator. With too many, the last ones are kept: "1 2 3 4 Td"
    // moves by 3, 4.
    if (numArgs < op->operandCount) return;
    if (numArgs > op->operandCount) {
      args += numArgs - op->operandCount;
      numArgs = op->operandCount;
    }
  } else if (numArgs > -op->operandCount) {
    return;
  }
  for (int i = 0; i < numArgs; ++i) {
    // A type mismatch at any position silently drops the operator.
    if (!operandMatches(&args[i], op->operandTypes[i])) return;
  }
  (this->*op->handler)(args, numArgs);
}

bool ContentInterpreter::runNested(PdfObject* content, PdfDict* resources) {
  // Past the depth limit the content is not run and false is returned.
  if (formNesting >= maxFormDepth) return false;
  ++formNesting;
  pushResourceScope(resources);
  int oldFloor = stateFloor;
  int oldSkipped = skippedSaves;
  int depth = saveDepth;
  // Saves made inside can be restored; a Q at this depth no longer pops states of the outer
  // content.
  stateFloor = depth;
  // Skipped saves of the outer content are hidden so an inner Q cannot consume them.
  skippedSaves = 0;
  PdfParser* outerParser = parser;
  runContents(content, false);
  // ParserScope nulled the member when runContents ended, so the outer parser is put back here.
  parser = outerParser;
  // Zeroed so each pop below restores a real state rather than consuming a skipped q.
  skippedSaves = 0;
  while (saveDepth > depth) popGraphicsState();
  stateFloor = oldFloor;
  skippedSaves = oldSkipped;
  popResourceScope();
  --formNesting;
  return true;
}

// ------------------------------------------------------------------ stacks

void ContentInterpreter::pushGraphicsState() {
  // Past the limit, a q is only counted; popGraphicsState consumes the count first.
  if (saveDepth >= maxSaveDepth) {
    ++skippedSaves;
    return;
  }
  out->onSaveState(state);
  state = state->save();
  ++saveDepth;
}

void ContentInterpreter::popGraphicsState() {
  // The device saw no save for a skipped q, so it sees no restore either.
  if (skippedSaves > 0) {
    --skippedSaves;
    return;
  }
  // A restore below the depth at which a nested run began would pop a
  // state of the content around it; it is treated as the outermost Q.
  if (saveDepth > stateFloor && state->hasSaved()) {
    state = state->restore();
    --saveDepth;
  }
  // The device is notified even at the floor, where it receives the unchanged state.
  out->onRestoreState(state);
}

// The new scope encloses the current one; the interpreter owns every scope and frees each one in
// popResourceScope.
void ContentInterpreter::pushResourceScope(PdfDict* resources) { res = new ResourceScope(xref, resources, res); }

void ContentInterpreter::popResourceScope() {
  // Requires res to be non-null.
  ResourceScope* inner = res;
  res = inner->enclosingScope();
  delete inner;
}

// ------------------------------------------------ stack and marked content

void ContentInterpreter::opSkip(PdfObject*, int) {}

void ContentInterpreter::opSave(PdfObject*, int) { pushGraphicsState(); }

void ContentInterpreter::opRestore(PdfObject*, int) { popGraphicsState(); }

void ContentInterpreter::opBeginMarkedContent(PdfObject* args, int numArgs) {
  if (trace) {
    printf("  marked content: %s ", args[0].nameValue());
    if (numArgs == 2) args[1].dumpTo(stdout);
    printf("\n");
    fflush(stdout);
  }
  // A section inside hidden content is hidden whatever its tag.
  bool hidden = optionalContentGate();
  // Only an OC tag tests visibility; any other tag inherits the enclosing result.
  if (args[0].isNameEqual("OC")) {
    if (numArgs == 1) {
      // With no properties, visibility depends on whether the device's purpose shares a bit with
      // ocMask.
      hidden = hidden || (out->purpose() & ocMask) == 0;
    } else {
      // The properties: a name in the Properties resources, or inline.
      PdfObject props;
      if (args[1].isName())
        res->findPropertiesRaw(args[1].nameValue(), &props);
      else
        args[1].copyTo(&props);
      hidden = hidden || !optionalContentVisible(props);
      props.release();
    }
  }
  // Every BMC and BDC pushes an entry, so each EMC pops the entry of its own section.
  mcHidden.push_back(hidden);
}

void ContentInterpreter::opEndMarkedContent(PdfObject*, int) {
  // An EMC with nothing open above the floor is ignored.
  if (mcHidden.size() > mcFloor) mcHidden.pop_back();
}

bool ContentInterpreter::optionalContentVisible(const PdfObject& entry) const {
  // With no configuration, all content is visible.
  return !ocConfig || ocConfig->visible(xref, entry);
}

// Mark points affect nothing; they are only traced.
void ContentInterpreter::opMarkPoint(PdfObject* args, int numArgs) {
  if (trace) {
    printf("  mark point: %s ", args[0].nameValue());
    if (numArgs == 2) args[1].dumpTo(stdout);
    printf("\n");
    fflush(stdout);
  }
}
