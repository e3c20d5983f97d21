/*
 * Works out which optional-content groups start off in the document's default configuration and
 * answers whether a content entry should be drawn. load fills off_ from BaseState, then ON, then
 * OFF. visible resolves an entry and takes one of two paths: a bare group reference is checked
 * against off_, and a membership dictionary is evaluated either through its visibility expression
 * or through its group list and policy. expressionVisible recurses over nested arrays up to a
 * fixed depth. Every query reads only off_, so before load runs every group counts as on.
 */
#include "engine/core/document/OptionalContent.h"

#include <algorithm>

namespace {

// Visibility expressions nest arrays; deeper ones count as visible.
constexpr int kMaxExpressionDepth = 16;

// Groups match only when both object number and generation agree.
bool sameRef(PdfRef a, PdfRef b) { return a.num == b.num && a.gen == b.gen; }

}  // namespace

void OptionalContent::load(const PdfObject& ocProperties) {
  // Clearing first lets load run again from scratch; the early return below then leaves every
  // group on.
  off_.clear();
  PdfObject config, base, list;
  if (!ocProperties.isDict() || !ocProperties.dictLookup("D", &config) || !config.isDict()) {
    config.release();
    return;
  }
  // BaseState OFF starts every group of OCGs off; ON and OFF then set groups.
  config.dictLookup("BaseState", &base);
  // Only the name OFF matters here: ON or an absent BaseState leaves off_ empty before the ON and
  // OFF lists are applied.
  if (base.isNameEqual("OFF")) {
    PdfObject all, item;
    ocProperties.dictLookup("OCGs", &all);
    for (int i = 0; i < all.arrayCount(); ++i) {
      all.arrayGetRaw(i, &item);
      if (item.isRef()) off_.push_back(item.refValue());
      item.release();
    }
    all.release();
  }
  PdfObject item;
  config.dictLookup("ON", &list);
  for (int i = 0; i < list.arrayCount(); ++i) {
    list.arrayGetRaw(i, &item);
    if (item.isRef()) {
      const PdfRef r = item.refValue();
      // Removes every copy of the reference, including duplicates that BaseState pushed.
      off_.erase(std::remove_if(off_.begin(), off_.end(), [&](PdfRef o) { return sameRef(o, r); }), off_.end());
    }
    item.release();
  }
  list.release();
  config.dictLookup("OFF", &list);
  for (int i = 0; i < list.arrayCount(); ++i) {
    list.arrayGetRaw(i, &item);
    // ON is applied before OFF, so a group listed in both ends up off; the groupOff test keeps a
    // group listed twice from being pushed twice.
    if (item.isRef() && !groupOff(item.refValue())) off_.push_back(item.refValue());
    item.release();
  }
  list.release();
  base.release();
  config.release();
}

bool OptionalContent::groupOff(PdfRef ref) const {
  for (PdfRef o : off_)
    if (sameRef(o, ref)) return true;
  return false;
}

// Anything that is not a reference counts as visible.
bool OptionalContent::groupVisible(const PdfObject& raw) const { return !raw.isRef() || !groupOff(raw.refValue()); }

bool OptionalContent::visible(XrefTable* xref, const PdfObject& entry) const {
  PdfObject dict;
  entry.resolve(xref, &dict);
  bool shown = true;
  if (dict.isDictOfType("OCMD")) {
    PdfObject ve, ocgs, policy, item;
    dict.dictLookup("VE", &ve);
    if (ve.isArray()) {
      // A VE array takes precedence: OCGs and P are then ignored.
      shown = expressionVisible(xref, ve, 0);
    } else {
      // Looked up raw so that a single group stays a reference that can be compared with off_.
      dict.dictLookupRaw("OCGs", &ocgs);
      if (ocgs.isRef()) {
        // One group by reference, or an array behind one.
        PdfObject fetched;
        ocgs.resolve(xref, &fetched);
        // A reference to an array is replaced by the array; a reference to anything else is kept
        // and treated as one group.
        if (fetched.isArray()) {
          ocgs.release();
          fetched.moveTo(&ocgs);
        }
        fetched.release();
      }
      dict.dictLookup("P", &policy);
      std::vector<bool> states;
      if (ocgs.isArray()) {
        for (int i = 0; i < ocgs.arrayCount(); ++i) {
          ocgs.arrayGetRaw(i, &item);
          if (item.isRef()) states.push_back(groupVisible(item));
          item.release();
        }
      } else if (ocgs.isRef()) {
        states.push_back(groupVisible(ocgs));
      }
      // With no referenced groups the entry stays visible whatever the policy.
      if (!states.empty()) {
        const bool anyOn = std::find(states.begin(), states.end(), true) != states.end();
        const bool anyOff = std::find(states.begin(), states.end(), false) != states.end();
        // AnyOn is the default for an absent or unknown policy. For example, with states {on,
        // off}: AllOn and AllOff give hidden, while AnyOn and AnyOff give shown.
        if (policy.isNameEqual("AllOn"))
          shown = !anyOff;
        else if (policy.isNameEqual("AnyOff"))
          shown = anyOff;
        else if (policy.isNameEqual("AllOff"))
          shown = !anyOn;
        else
          shown = anyOn;
      }
    }
    ve.release();
    ocgs.release();
    policy.release();
  } else if (entry.isRef()) {
    // A direct dictionary that is not an OCMD is visible; only a reference is looked up as a
    // group.
    shown = !groupOff(entry.refValue());
  }
  dict.release();
  return shown;
}

bool OptionalContent::expressionVisible(XrefTable* xref, const PdfObject& expr, int depth) const {
  // An expression nested deeper than 16 levels, or an empty one, counts as visible.
  if (depth > kMaxExpressionDepth || expr.arrayCount() < 1) return true;
  PdfObject op;
  expr.arrayGet(0, &op);
  const bool isAnd = op.isNameEqual("And"), isOr = op.isNameEqual("Or"), isNot = op.isNameEqual("Not");
  op.release();
  if (!isAnd && !isOr && !isNot) return true;
  // And starts from true and Or from false, so each operand can be folded in below.
  bool result = isAnd;
  for (int i = 1; i < expr.arrayCount(); ++i) {
    PdfObject raw, value;
    expr.arrayGetRaw(i, &raw);
    // The raw form is kept so that a group can be compared by reference, and the resolved form is
    // used to spot nested arrays.
    raw.resolve(xref, &value);
    bool v = true;
    if (value.isArray())
      v = expressionVisible(xref, value, depth + 1);
    else if (raw.isRef())
      v = groupVisible(raw);
    raw.release();
    value.release();
    // Not looks only at its first operand; with no operand the loop never runs and the result is
    // false.
    if (isNot) return !v;
    result = isAnd ? (result && v) : (result || v);
  }
  return result;
}
