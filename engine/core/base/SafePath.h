// Checks on file names that come from documents: Windows device names and
// the file that a link to another PDF document may open.
#pragma once

#include <string>

// True when a path component names a Windows device (CON, PRN, AUX, NUL,
// COM0-9, LPT0-9, CONIN$, CONOUT$, CLOCK$ and the superscript COM and LPT
// forms), with or without an extension or trailing blanks: Windows opens
// the device for such a name in any folder.
bool isDeviceName(const std::string& component);

// The file that a link names for "open another PDF file": a relative name
// joined to the folder of documentPath, the whole path normalised (".",
// ".." and separators), the PDF form "/C/dir/x.pdf" read as a drive path;
// a document on a network share links only within its own share.
// Empty (refused) unless the name ends in ".pdf" (any case); for control
// characters, wildcards and quotes, network, device and NT paths
// (two leading separators in any slash form, "\??\"), a colon other than a
// drive letter's (URLs, "file:", streams), a component that names a device
// or ends in a dot or a blank, and for results longer than 1024 bytes.
std::string linkedPdfPath(const std::string& documentPath, const std::string& name);

// True when target is a path that linkedPdfPath gave for a link of the
// document at documentPath: checked again where it is used, never joined
// to the document's folder a second time (a target on the document's
// share or web server is already absolute).
bool linkedPdfTargetAllowed(const std::string& documentPath, const std::string& target);
