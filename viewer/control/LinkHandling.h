// What the control does with the events of a followed link: pages and
// scrolling itself, web addresses through the system shell, other files,
// launches and history commands through its parent. Addresses and paths
// from a document are checked before anything outside the control sees
// them.
#pragma once

#include <cstdint>
#include <string>

#include "viewer/control/ControlTypes.h"

struct AnnotClickHandlers;

namespace viewctl {

class ViewHost;
struct DocRecord;

enum LinkEvent : int {
  linkEventOpenFile = 1,    // data: the file path (8-bit)
  linkEventGoToPage = 2,    // data: the page number itself (not a pointer)
  linkEventScrollTo = 3,    // data: int32_t[2] left, top in page pixels
  linkEventLaunch = 4,      // data: the launch text (8-bit)
  linkEventWebAddress = 5,  // data: the address (8-bit)
  linkEventNamed = 6,       // data: the action's name (8-bit)
};

// True when page text counts as a web-address link ("www." or "http://").
bool looksLikeWebAddress(const std::u16string& text);
// Link cursor code (1 another file, 2 or 3 destination, 4 launch, 5 web
// address, 6 named action) allowed by the link options (1 inside, 2 out).
bool linkCodeAllowed(int code, uint16_t linkOptions);
// The address to hand to the shell for a text from a document: an http or
// https address as it stands, "www." completed to http; empty when refused
// (other schemes, paths, spaces or control characters). Page text under the
// pointer is read from its first marker on, without trailing punctuation.
std::string webAddressForShell(const std::string& text, bool inPageText = false);
// The path of an "open another file" event as the engine resolved it
// against the document's folder (a document on a share or a web server
// gives an absolute target there), when it keeps the rules of such links;
// empty otherwise (UNC and device paths from a local document, other
// servers and shares, anything but a PDF file).
std::string linkedFileForParent(const std::string& documentPath, const std::string& target);
// True for a launch text that runs a program or names a UNC or device path.
bool launchRefused(const std::string& text);

// The event callback of followed links for record r; the result tells the
// engine whether the event was handled. When the parent closes the
// document while it is told of another file, the answer is 0 (the engine
// must not go on into a document that is gone).
int handleLinkEvent(ViewHost& host, DocRecord& r, int event, void* data);

// What the engine's callbacks carry as their data.
struct LinkContext {
  ViewHost* host;
  DocRecord* record;
};
// handleLinkEvent in the engine's callback form (data: a LinkContext).
int linkEventCallback(int event, void* data, void* context);
// Text notes, file attachments and form fields do nothing when clicked.
void ignoreMessage(void* context);
// The callbacks by annotation kind that a click hands to the engine.
extern const AnnotClickHandlers linkCallbackTable;

}  // namespace viewctl
