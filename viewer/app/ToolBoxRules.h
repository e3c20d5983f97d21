// What the main frame's page, zoom and find boxes and its page indicator
// make of their texts, free of the windows: the zoom typed in percent, the
// page typed as a number or a label, the indicator's texts, and page labels
// read whole.
#pragma once

#include <functional>
#include <string>

#include "viewer/control/ControlTypes.h"

namespace pgapp {

// The text read as a decimal integer the way the boxes read it: blanks,
// a sign and the leading digits; 0 when there are none. Values beyond the
// 32-bit range stop at its ends.
long parseBoxInteger(const std::string& text);

// The zoom (dots per inch) that a percentage typed in the zoom box asks
// for, or 0 when it lies outside 6.25% to 1600% (4.5 to 1152 dpi).
float zoomFromBoxText(const std::string& text);

// The page that the page box's text names among count pages: the first
// page whose label equals it when the document's current page has a label
// (labelOf answers false for a page without one), else the text as a
// number; 0 when it names no page.
int pageFromBoxText(const std::string& text, int count, bool labelled,
                    const std::function<bool(int page, std::string* label)>& labelOf);

// The page that the page box or Go To Page takes a typed text for in a
// document shown at currentPage: pageFromBoxText with the labels of the
// document, labels compared when currentPage has one; 0 when the text
// names no page (which the caller ignores).
int pageNamedBy(viewctl::DocHandle doc, int currentPage, const std::string& text);

// The page indicator: "label (page - count)" with a label, else
// "page of count". Built whole however long the label is.
std::string pageIndicatorText(const std::string* label, int page, int count);

// The zoom box's text: the zoom in percent, "150%" for 108 dpi.
std::string zoomBoxText(float zoom);

// The label of a page through the handle API, whole up to
// kPageLabelLimit - 2 bytes (the engine leaves out a prefix that does not
// fit, so a small buffer shows "1" for "Appendix-1"); false when the page
// has none.
constexpr int kPageLabelLimit = 65536;
bool readPageLabel(viewctl::DocHandle doc, int page, std::string* label);

}  // namespace pgapp
