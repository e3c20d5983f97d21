// Checks on file names that come from documents: Windows device names and
// the file that a link to another PDF document may open.
#pragma once

#include <string>

// True when a path component names a Windows device (CON, PRN, AUX, NUL,
// COM0-9, LPT0-9, CONIN$, CONOUT$, CLOCK$ and the superscript COM and LPT
// forms), with or without an extension or trailing blanks: Windows opens
// the device for such a name in any folder.
bool isDeviceName(const std::string& component);

// The file that a link names for "open another PDF file", or empty
// (refused). A link leads only to the place its document was opened from:
// - a local document: a relative name joins the document's folder, a
//   rooted one ("\x.pdf") the root of its drive, and a drive path
//   ("C:\dir\x.pdf", or the PDF form "/C/dir/x.pdf") stands as it is; never a
//   network path;
// - a document on a share (\\server\share\...): the same share only, a
//   rooted name at the share's root, an absolute one naming that share in
//   any case; never a drive;
// - a document read from "http://": the same server only, backslashes read
//   as slashes, a rooted name at the server's root, an address with the
//   same host in any case; the fragment is dropped and a query kept, and
//   the path without them must name the PDF file (b.exe#.pdf is b.exe).
// The path is normalised (".", "..", separators; ".." never climbs above
// the root). Refused: names whose path does not end in ".pdf" (any case);
// control characters, wildcards and quotes; a colon other than a drive
// letter's (URLs, "file:", streams, drive-relative names); device and NT
// forms (\\.\, \\?\, \??\); a component that names a device or ends in a
// dot or a blank; escapes of separators, dots, "%", "#", "?", ":" and
// control characters in an address; results longer than 1024 bytes, and
// any that linkedPdfTargetAllowed would not take as it stands.
std::string linkedPdfPath(const std::string& documentPath, const std::string& name);

// The document's name as the system reads it, for the two above: a name
// relative to the current folder or drive made absolute (that folder may
// be on a share, where its links must stay); network paths, drive paths,
// "http://" addresses and an empty name as they are.
std::string absoluteDocumentPath(const std::string& documentPath);

// True when target is a path that linkedPdfPath gave for a link of the
// document at documentPath: checked again where it is used, never joined
// to the document's folder a second time (a target on the document's
// share or web server is already absolute).
bool linkedPdfTargetAllowed(const std::string& documentPath, const std::string& target);
