// The procedure set: one dictionary "PDF" of short operators that page
// content is written with. A line starting with "~" selects the level codes
// of the lines after it: "1" "2" "3" language levels, "n" non-separable
// codes, "s" separable ones; both the level and the kind must match.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "engine/output/postscript/PSOutputDev.h"

namespace {

const char* const procsetLines[] = {
    "/PDF 200 dict def PDF begin",
    "/_ds 40 def",
    "/_max { 2 copy lt { exch } if pop } def",
    "/_min { 2 copy gt { exch } if pop } def",
    // Level 1: a fixed stack of state dictionaries that q fills.
    "~1sn",
    "/_st 64 array def",
    "0 1 63 { _ds dict dup /_sti 3 index put _st 3 1 roll put } for",
    "/_ons [/_f /_s /_lf /_ls /_tm /_fs /_cs /_tre /_tri /_ws /_hs /_tcp /_ff] def",
    "~123sn",
    // Page device: width height duplex.
    "/_su { /setpagedevice where { pop 3 dict begin /_dx exch def /_ph exch def /_pw exch def",
    "  4 dict dup /PageSize [_pw _ph] put dup /ImagingBBox null put",
    "  dup /Policies 1 dict dup /PageSize 3 put put",
    "  _dx { dup /Duplex true put } if end setpagedevice } { pop pop pop } ifelse } def",
    "~1sn",
    "/_sp { _st 0 get begin",
    "~23n",
    "/_sp { _ds dict begin /_fsp /DeviceGray def /_ssp /DeviceGray def /_fp {} def /_spp {} def",
    "  /_fop false def /_sop false def",
    "~23s",
    "/_sp { _ds dict begin /_fop false def /_sop false def",
    "~1n",
    "  /_f 0 def /_s 0 def",
    "~1s",
    "  /_f [0 0 0 1] def /_s [0 0 0 1] def",
    "~23n",
    "  /_f [0] def /_s [0] def",
    "~23s",
    "  /_f [0 0 0 1] def /_s [0 0 0 1] def",
    "~123sn",
    "  /_lf false def /_ls false def /_tm [1 0 0 1 0 0] def /_fs 0 def /_cs 0 def /_tre 0 def",
    "  /_tri 0 def /_ws 0 def /_hs 1 def /_tcp [] def /_ff null def } def",
    "/_ep { end } def",
    // Separable level 2 and 3: custom colours where the interpreter lacks them.
    "~23s",
    "/findcmykcustomcolor where { pop } { /findcmykcustomcolor { 5 array astore } def } ifelse",
    "/_ccs { dup 4 get exch 0 4 getinterval [ 1 index { 1 index mul exch } /forall load /pop load ] cvx",
    "  exch pop [ /Separation 3 index /DeviceCMYK 4 index ] exch pop exch pop } def",
    "/setcustomcolor where { pop } { /setcustomcolor { exch _ccs setcolorspace setcolor } def } ifelse",
    "/customcolorimage where { pop } { /customcolorimage { gsave _ccs setcolorspace",
    "  6 dict begin /_cp exch def /_cm exch def /_cb exch def /_ch exch def /_cw exch def",
    "  << /ImageType 1 /Width _cw /Height _ch /BitsPerComponent _cb /ImageMatrix _cm",
    "     /DataSource /_cp load /Decode [1 0] >> end image grestore } def } ifelse",
    // Colours.
    "~1n",
    "/g { dup /_f exch def setgray /_lf true def /_ls false def } def",
    "/G { dup /_s exch def setgray /_ls true def /_lf false def } def",
    "/fCol { _lf not { _f setgray /_lf true def /_ls false def } if } def",
    "/sCol { _ls not { _s setgray /_ls true def /_lf false def } if } def",
    "~1s",
    "/k { 4 copy 4 array astore /_f exch def setcmykcolor /_lf true def /_ls false def } def",
    "/K { 4 copy 4 array astore /_s exch def setcmykcolor /_ls true def /_lf false def } def",
    "/fCol { _lf not { _f aload pop setcmykcolor /_lf true def /_ls false def } if } def",
    "/sCol { _ls not { _s aload pop setcmykcolor /_ls true def /_lf false def } if } def",
    "~23n",
    "/cs { /_fp exch def /_fsp exch def /_lf false def } def",
    "/CS { /_spp exch def /_ssp exch def /_ls false def } def",
    "/sc { /_f exch def _fsp setcolorspace _f aload pop _fp setcolor _fop setoverprint",
    "  /_lf true def /_ls false def } def",
    "/SC { /_s exch def _ssp setcolorspace _s aload pop _spp setcolor _sop setoverprint",
    "  /_ls true def /_lf false def } def",
    "/op { /_fop exch def _lf { _fop setoverprint } if } def",
    "/OP { /_sop exch def _ls { _sop setoverprint } if } def",
    "/fCol { _lf not { _fsp setcolorspace _f aload pop _fp setcolor _fop setoverprint",
    "  /_lf true def /_ls false def } if } def",
    "/sCol { _ls not { _ssp setcolorspace _s aload pop _spp setcolor _sop setoverprint",
    "  /_ls true def /_lf false def } if } def",
    "~23s",
    "/k { 4 copy 4 array astore /_f exch def setcmykcolor _fop setoverprint /_lf true def /_ls false def } def",
    "/K { 4 copy 4 array astore /_s exch def setcmykcolor _sop setoverprint /_ls true def /_lf false def } def",
    "/ck { 6 copy 6 array astore /_f exch def findcmykcustomcolor exch setcustomcolor _fop setoverprint",
    "  /_lf true def /_ls false def } def",
    "/CK { 6 copy 6 array astore /_s exch def findcmykcustomcolor exch setcustomcolor _sop setoverprint",
    "  /_ls true def /_lf false def } def",
    "/op { /_fop exch def _lf { _fop setoverprint } if } def",
    "/OP { /_sop exch def _ls { _sop setoverprint } if } def",
    "/_scol { dup length 6 eq { aload pop findcmykcustomcolor exch setcustomcolor }",
    "  { aload pop setcmykcolor } ifelse } def",
    "/fCol { _lf not { _f _scol _fop setoverprint /_lf true def /_ls false def } if } def",
    "/sCol { _ls not { _s _scol _sop setoverprint /_ls true def /_lf false def } if } def",
    // Fonts: copies of a base font under a new name.
    "~123sn",
    "/_fcp { dup length 1 add dict begin { 1 index /FID ne { def } { pop pop } ifelse } forall } def",
    "/_mf { /_enc exch def /_ys exch def /_xs exch def findfont _fcp /Encoding _enc def",
    "  /FontMatrix FontMatrix [_xs 0 0 _ys 0 0] matrix concatmatrix def",
    "  currentdict end definefont pop } def",
    "/_mfu { /_wm exch def findfont _fcp /WMode _wm def currentdict end definefont pop } def",
    // Font name, 256 widths in text space: the font's glyphs advance by them.
    "/_mw { 1 index findfont _fcp /Metrics 256 dict def",
    "  0 1 255 { 2 copy get dup 0 gt 2 index Encoding exch get /.notdef ne and",
    "    { FontMatrix 0 get dup 0 ne { div Encoding 3 -1 roll get exch Metrics 3 1 roll put } { pop pop pop } ifelse }",
    "    { pop pop } ifelse } for",
    "  pop currentdict end definefont pop } def",
    // CDevProc bodies. _cdf: cid array stride -> the index of the entry
    // [first last ...] that holds cid, or -1; bisection over entries
    // sorted by first, the last whose first is at most cid (stack only).
    "/_cdf { 3 1 roll 0 1 index length 4 index idiv",
    "  { 2 copy ge { exit } if 2 copy add 2 idiv 3 index 1 index 7 index mul get 5 index le",
    "    { 1 add 3 -1 roll pop exch } { exch pop } ifelse } loop",
    "  pop 1 sub dup 0 ge { 3 index mul 2 copy 1 add get 3 index ge { 4 1 roll pop pop pop }",
    "    { pop pop pop pop -1 } ifelse } { pop pop pop pop -1 } ifelse } bind def",
    // _cdw: the CDevProc's ten metrics, cid, widths, default width,
    // vertical ranges, vertical default, scale to glyph space -> the
    // document's metrics; the default vx is half the glyph's own width.
    "/_cdw { 8 dict begin /_qs exch def /_qd exch def /_qv exch def /_qdw exch def /_qh exch def /_qc exch def",
    "  _qc _qh 3 _cdf dup 0 ge { _qh exch 2 add get } { pop _qdw } ifelse /_qw exch def",
    "  pop pop pop pop 6 -1 roll pop _qw _qs mul 6 1 roll 0",
    "  _qc _qv 5 _cdf dup 0 ge { _qv exch 2 add 3 getinterval aload pop }",
    "  { pop _qd 0 get _qw 0.5 mul _qd 1 get } ifelse",
    "  3 { _qs mul 3 1 roll } repeat end } bind def",
    // _cdn: glyph name of a descendant (cXX, hexadecimal), its first CID
    // -> the CID (another name: none).
    "/_cdn { exch dup length string cvs dup length 3 eq { dup 0 get 99 eq } { false } ifelse",
    "  { dup 1 get dup 57 gt { 87 sub } { 48 sub } ifelse 16 mul exch 2 get dup 57 gt { 87 sub } { 48 sub } ifelse add }",
    "  { pop -65536 } ifelse add } bind def",
    // A further font of a program: a copy of the program's first font in
    // which only what differs is replaced, the large data shared. _cdp: a
    // CDevProc, the place of its metrics -> a copy holding _cdx's there.
    "/_cdp { exch dup length array copy dup 3 -1 roll _cdx putinterval cvx } def",
    // name CharStrings first-font-name: a Type 42 font of other glyphs.
    "/_dcs { findfont _fcp /CharStrings exch def currentdict end definefont pop } def",
    // name first-font-name: a Type 0 font whose descendants take _cdx.
    "/_dcf { findfont _fcp /FDepVector [ FDepVector { _fcp /CDevProc /CDevProc load 3 _cdp def",
    "  /_dd currentdict end definefont } forall ] def currentdict end definefont pop } def",
    "~3sn",
    // The same for CIDFonts: name first-font-name (_dcc), name CIDCount
    // CIDMap first-font-name (_dcm: its own CID-to-glyph map too).
    "/_dcc { /CIDFont findresource _fcp /CDevProc /CDevProc load 0 _cdp def",
    "  currentdict end /CIDFont defineresource pop } def",
    "/_dcm { /CIDFont findresource _fcp /CIDMap exch def /CIDCount exch def /CDevProc /CDevProc load 0 _cdp def",
    "  currentdict end /CIDFont defineresource pop } def",
    "/_mfc { /_wm exch def /_bn exch def",
    "  _bn /CIDFont resourcestatus { pop pop _bn /CIDFont findresource /CIDFontType known } { false } ifelse",
    "  { _wm 0 eq { /Identity-H } { /Identity-V } ifelse [ _bn /CIDFont findresource ] composefont pop }",
    "  { _bn _wm _mfu } ifelse } def",
    // Saves and restores. The state dictionary of a q takes the place of
    // the one before it, so nesting never grows the dictionary stack
    // (printers may hold as few as 20 dictionaries there).
    "~1sn",
    // Past the last of the fixed dictionaries, q only counts (_qx).
    "/_qx 0 def",
    "/q { gsave _sti 63 lt { _st _sti 1 add get _ons { dup load 2 index 3 1 roll put } forall end begin }",
    "  { /_qx _qx 1 add store } ifelse } def",
    "/Q { _qx 0 gt { /_qx _qx 1 sub store } { _sti 0 gt { _st _sti 1 sub get end begin } if } ifelse",
    "  grestore } def",
    "~23sn",
    // A copy of the state that remembers the one it was made from (_pq).
    "/q { gsave currentdict dup length 1 add dict copy dup /_pq currentdict put end begin } def",
    "/Q { currentdict /_pq known { _pq end begin } if grestore } def",
    // Graphics state, paths, painting and clipping.
    "~123sn",
    "/cm { concat } def",
    "/d { setdash } def",
    "/i { setflat } def",
    "/j { setlinejoin } def",
    "/J { setlinecap } def",
    "/M { setmiterlimit } def",
    "/w { setlinewidth } def",
    "/m { moveto } def",
    "/l { lineto } def",
    "/c { curveto } def",
    "/re { 4 2 roll moveto 1 index 0 rlineto 0 exch rlineto neg 0 rlineto closepath } def",
    "/h { closepath } def",
    "/S { sCol stroke } def",
    "/Sf { fCol stroke } def",
    "/f { fCol fill } def",
    "/f* { fCol eofill } def",
    "/W { clip newpath } def",
    "/W* { eoclip newpath } def",
    "/Ws { strokepath clip newpath } def",
    // Text: the font is the base font scaled by size and horizontal scaling
    // and turned by the text matrix; the current point is the text position.
    "/_mtf { _ff null ne { _ff [_fs _hs mul 0 0 _fs 0 0] [_tm aload pop pop pop 0 0]",
    "  matrix concatmatrix makefont setfont } if } def",
    "/Tc { /_cs exch def } def",
    "/Tf { /_fs exch def findfont /_ff exch def _mtf } def",
    "/Tr { /_tre exch def } def",
    "/Ts { /_tri exch def } def",
    "/Tw { /_ws exch def } def",
    "/Tz { /_hs exch def _mtf } def",
    "/Td { _tm transform moveto } def",
    "/Tm { /_tm exch def _mtf } def",
    "/_tadv { _tm dtransform rmoveto } def",
    // Character paths one code at a time, with the spacing added.
    "/awcp { _tcw 1 eq { _tstr { 1 string dup 0 4 -1 roll put dup true charpath",
    "    0 get 32 eq { _wx _wy rmoveto } if _ax _ay rmoveto } forall }",
    "  { 0 2 _tstr length 2 sub { _tstr exch 2 getinterval true charpath _ax _ay rmoveto } for } ifelse } def",
    // The same walk painting each code: awidthshow takes spacing only
    // within the interpreter's fixed-point range of device space (gs:
    // 2^23 units, a limitcheck that ends the job), so larger spacing, or a
    // glyph's own advance far from the document's, moves by rmoveto.
    "/_tsh { _tcw 1 eq { _tstr { 1 string dup 0 4 -1 roll put dup show",
    "    0 get 32 eq { _wx _wy rmoveto } if _ax _ay rmoveto } forall }",
    "  { 0 2 _tstr length 2 sub { _tstr exch 2 getinterval show _ax _ay rmoveto } for } ifelse } def",
    "/_tbig { dtransform abs exch abs 2 copy lt { exch } if pop 1e6 gt } def",
    // While a string is measured, text inside Type 3 glyphs is not shown:
    // it adds nothing to the width, and glyphs nested n deep would
    // otherwise run 2^n times.
    "/_tsw { _t3c 2 get _t3c 2 1 put _tstr stringwidth 3 -1 roll _t3c 2 3 -1 roll put _tm idtransform } def",
    // Tj: (string) width; Tj16: (string) count width; Tj16V likewise down.
    "/Tj { _t3c 2 get 0 ne { pop pop } { /_tw exch def /_tstr exch def /_tn _tstr length def /_tcw 1 def",
    "  _tw _tsw pop sub _tn div _cs _hs mul add 0 _tm dtransform /_ay exch def /_ax exch def",
    "  _ws _hs mul 0 _tm dtransform /_wy exch def /_wx exch def",
    "  0 _tstr { 32 eq { 1 add } if } forall _ws _hs mul mul _tw add _tn _cs _hs mul mul add 0 Tj1 } ifelse } def",
    "/Tj16 { _t3c 2 get 0 ne { pop pop pop } { /_tw exch def /_tn exch def /_tstr exch def /_tcw 2 def",
    "  _tw _tsw pop sub _tn div _cs _hs mul add 0 _tm dtransform /_ay exch def /_ax exch def",
    "  /_wx 0 def /_wy 0 def _tw _tn _cs _hs mul mul add 0 Tj1 } ifelse } def",
    "/Tj16V { _t3c 2 get 0 ne { pop pop pop } { /_tw exch def /_tn exch def /_tstr exch def /_tcw 2 def",
    "  0 _tw _tsw exch pop sub _tn div _cs add _tm dtransform /_ay exch def /_ax exch def",
    "  /_wx 0 def /_wy 0 def 0 _tw _tn _cs mul add Tj1 } ifelse } def",
    // Common body: (advance x, y in text space) -> paints and moves.
    "/Tj1 { _tm dtransform /_tay exch def /_tax exch def",
    "  0 _tri _tm dtransform rmoveto currentpoint /_ty0 exch def /_tx0 exch def",
    "  _tre 3 and dup 0 eq exch 2 eq or { fCol _ax _ay _tbig _wx _wy _tbig or",
    "    { _tsh } { _wx _wy 32 _ax _ay _tstr awidthshow } ifelse } if",
    "  _tre 3 and dup 1 eq exch 2 eq or { gsave newpath _tx0 _ty0 moveto awcp",
    "    currentfont /FontType get 3 eq { fCol } { sCol } ifelse stroke grestore } if",
    "  _tre 4 and 0 ne { _tx0 _ty0 moveto awcp } if",
    "  _tx0 _tax add _ty0 _tay add moveto 0 _tri neg _tm dtransform rmoveto } def",
    "/TJm { -0.001 mul _fs mul _hs mul 0 _tm dtransform rmoveto } def",
    "/TJmV { -0.001 mul _fs mul 0 exch _tm dtransform rmoveto } def",
    "/Tclip { clip newpath } def",
    // Type 3 glyphs that show glyphs: nesting depth, runs under the
    // outermost glyph (see defineType3Font) and whether a string is being
    // measured; one array that every state copy shares.
    "/_t3c [0 0 0] def",
    // Images from hexadecimal lines of the current file, a run of equal
    // rows once after its count: _irn reads the count, _irh fills a
    // string.
    "~1sn",
    "/_irn { currentfile token pop /_ir exch def } def",
    "/_irh { currentfile exch readhexstring pop pop } def",
    "~1n",
    "/_im1 { /_imx exch def /_ib exch def /_ih exch def /_iw exch def",
    "  /_ibuf _iw _ib mul 7 add 8 idiv string def /_ir 0 def",
    "  _iw _ih _ib _imx { _ir 0 eq { _irn _ibuf _irh } if /_ir _ir 1 sub def _ibuf } image } def",
    "/_im1a { /_imx exch def /_ib exch def /_ih exch def /_iw exch def _ina",
    "  _iw _ih _ib _imx { _inx } image } def",
    "~1s",
    "/_im1sa { /_imx exch def /_ib exch def /_ih exch def /_iw exch def _ina",
    "  _iw _ih _ib _imx { _inx } dup dup dup true 4 colorimage } def",
    "/_im1s { /_imx exch def /_ib exch def /_ih exch def /_iw exch def",
    // A string per plane: colorimage may ask all four before using one.
    // The first reads a run's four planes.
    "  /_ic _iw _ib mul 7 add 8 idiv string def /_imy _ic length string def",
    "  /_iy _ic length string def /_ik _ic length string def /_ir 0 def",
    "  _iw _ih _ib _imx { _ir 0 eq { _irn _ic _irh _imy _irh _iy _irh _ik _irh } if /_ir _ir 1 sub def _ic }",
    "  { _imy } { _iy } { _ik } true 4 colorimage } def",
    "~1sn",
    "/pdfImM1 { fCol /_imx exch def /_iv exch def /_ih exch def /_iw exch def",
    "  /_ibuf _iw 7 add 8 idiv string def /_ir 0 def",
    "  _iw _ih _iv _imx { _ir 0 eq { _irn _ibuf _irh } if /_ir _ir 1 sub def _ibuf } imagemask } def",
    // The same from an array of strings (forms and glyph procedures): array,
    // index, then the image's operands.
    "/_ina { /_ix exch def /_ia exch def } def",
    "/_inx { _ia _ix get /_ix _ix 1 add def } def",
    "/pdfImM1a { fCol /_imx exch def /_iv exch def /_ih exch def /_iw exch def _ina",
    "  _iw _ih _iv _imx { _inx } imagemask } def",
    "~23sn",
    "/_imb 100 string def",
    "/_skipeod { { currentfile _imb readline not { pop exit } if (%-EOD-) eq { exit } if } loop } def",
    // Damaged data (a cut JPEG, a broken Flate stream) raises an error in
    // the image's filters: it ends that image, not the job. _imt: operand
    // procedure; _ima: the same for data arrays (array index operand
    // procedure), which it pops.
    "/_imt { mark 3 1 roll stopped { cleartomark } { pop } ifelse } def",
    "/_ima { mark 5 1 roll stopped { cleartomark } { pop pop pop } ifelse } def",
    "/_im { { image } _imt _skipeod } def",
    "/_imm { fCol { imagemask } _imt _skipeod } def",
    "~23s",
    // Custom colour images: dict c m y k (name); the tints are inverted (a
    // custom colour image's 0 is full ink).
    "/_ims { findcmykcustomcolor /_icc exch def /_id exch def /_ibuf _id /Width get string def",
    "  _id /Width get _id /Height get 8 _id /ImageMatrix get",
    "  { _id /DataSource get _ibuf readstring pop",
    "    dup length 1 sub 0 1 3 -1 roll { 2 copy get 255 exch sub 2 index 3 1 roll put } for }",
    "  _icc customcolorimage _skipeod } def",
    "~23sn",
    "/pr { 2 index 2 index 3 -1 roll putinterval 4 add } def",
    "/pdfImClip { gsave matrix currentmatrix 4 1 roll 1 exch div exch 1 exch div exch scale",
    "  newpath 0 4 2 index length 1 sub { 1 index exch 4 getinterval aload pop re } for pop",
    "  setmatrix clip newpath } def",
    // The same over several arrays: arrays... count width height.
    "/pdfImClipM { gsave 1 exch div exch 1 exch div exch matrix currentmatrix 4 1 roll scale newpath",
    "  { exch 0 4 2 index length 1 sub { 1 index exch 4 getinterval aload pop re } for pop } repeat",
    "  setmatrix clip newpath } def",
    "/pdfImClipEnd { grestore } def",
    // Sampled functions: the inputs and the function's dictionary give
    // the outputs, each the samples at the corners around the inputs
    // weighted by their nearness (multilinear interpolation), decoded and
    // clamped to the range. A loop, not a procedure per function: one of
    // several inputs written out stood on more operands than a printer's
    // stack holds.
    "~123sn",
    "/pdfSF { begin m 1 sub -1 0 { /i exch def Dm i get sub Sc i get mul Ec i get add",
    "  dup 0 lt { pop 0 } { dup Sz i get 1 sub gt { pop Sz i get 1 sub } if } ifelse",
    "  dup floor cvi Lo i 3 -1 roll put dup ceiling cvi Hi i 3 -1 roll put",
    "  dup floor sub Fr i 3 -1 roll put } for",
    "  0 1 n 1 sub { /j exch def 0 0 1 Nc 1 sub { /c exch def 1 0 m 1 sub -1 0 { /i exch def",
    "    Sz i get mul c i neg bitshift 1 and 0 eq { Lo i get add exch 1 Fr i get sub mul exch }",
    "    { Hi i get add exch Fr i get mul exch } ifelse } for",
    "    n mul j add S exch get mul add } for",
    "  Dd j get mul Dl j get add dup Rl j get lt { pop Rl j get } { dup Rh j get gt { pop Rh j get } if } ifelse",
    "  } for end } def",
    // Shadings: recursive subdivision filled with flat colours; _shc sets
    // a colour array (CMYK at the separable levels).
    "~23n",
    "/_shc { sc } def",
    "~23s",
    "/_shc { aload pop k } def",
    "~23sn",
    "/colordelta { /_cb exch def /_ca exch def 0 0 1 n 1 sub { dup _ca exch get exch _cb exch get sub abs",
    "  2 copy lt { exch } if pop } for } def",
    "/funcCol { func n array astore } def",
    // Leaves overlap the cells painted after them by half their size, so
    // anti-aliased edges leave no seams; never past the shading's end.
    "/funcSH { 12 dict begin /_dp exch def /yb exch def /xb exch def /ya exch def /xa exch def",
    "  _dp 0 eq { /_fxm xb def /_fym yb def } if",
    "  _dp 6 ge { false } { _dp 0 eq { true } {",
    "    xa ya funcCol /c0 exch def xb ya funcCol /c1 exch def",
    "    xa yb funcCol /c2 exch def xb yb funcCol /c3 exch def",
    "    c0 c1 colordelta c0 c2 colordelta _max c0 c3 colordelta _max 0.004 gt } ifelse } ifelse",
    "  { /xm xa xb add 0.5 mul def /ym ya yb add 0.5 mul def",
    "    xa ya xm ym _dp 1 add funcSH xm ya xb ym _dp 1 add funcSH",
    "    xa ym xm yb _dp 1 add funcSH xm ym xb yb _dp 1 add funcSH }",
    "  { xa xb add 0.5 mul ya yb add 0.5 mul funcCol _shc",
    "    gsave mat concat xa ya xb xb xa sub 0.5 mul add _fxm _min xa sub",
    "    yb yb ya sub 0.5 mul add _fym _min ya sub re fill grestore } ifelse end } def",
    "/_sclip { dup 0 lt { pop 0 } if dup 1 gt { pop 1 } if } def",
    "/axialCol { _sclip dt mul t0 add func n array astore } def",
    // The band of parameters sa..sb across the clip box.
    "/_axx { dx dx mul dy dy mul add mul exch y0 sub dy mul sub dx div x0 add } def",
    "/_axy { dx dx mul dy dy mul add mul exch x0 sub dx mul sub dy div y0 add } def",
    "/_aband { dx abs dy abs ge {",
    "    yMin sa _axx yMin m yMin sb _axx yMin l yMax sb _axx yMax l yMax sa _axx yMax l h }",
    "  { xMin xMin sa _axy m xMin xMin sb _axy l xMax xMax sb _axy l xMax xMax sa _axy l h } ifelse } def",
    "/axialSH { 8 dict begin /_dp exch def /sb exch def /sa exch def _dp 0 eq { /_smx sb def } if",
    "  _dp 8 ge { false } { _dp 3 lt { true } { sa axialCol sb axialCol colordelta 0.004 gt } ifelse } ifelse",
    "  { /sm sa sb add 0.5 mul def sa sm _dp 1 add axialSH sm sb _dp 1 add axialSH }",
    "  { sa sb add 0.5 mul axialCol _shc",
    "    /sb sb sb sa sub 0.5 mul add _smx _min def newpath _aband fill } ifelse end } def",
    "/radialCol { dup t0 sub dt 0 eq { pop 0 } { dt div } ifelse _sclip dt mul t0 add exch pop",
    "  func n array astore } def",
    "/_rc { dup dx mul x0 add exch dup dy mul y0 add exch dr mul r0 add 0 _max } def",
    "/_mv0 { 3 copy exch 3 1 roll add exch moveto } def",
    "/radialSH { 8 dict begin /_dp exch def /sb exch def /sa exch def _dp 0 eq { /_smx sb def } if",
    "  _dp 8 ge { false } { _dp 3 lt { true }",
    "    { sa dt mul t0 add radialCol sb dt mul t0 add radialCol colordelta 0.004 gt } ifelse } ifelse",
    "  { /sm sa sb add 0.5 mul def sa sm _dp 1 add radialSH sm sb _dp 1 add radialSH }",
    "  { sa sb add 0.5 mul dt mul t0 add radialCol _shc",
    // A leaf paints what the circles from sa to sb sweep: the band
    // between their tangents (apart circles) and the area inside one
    // circle but not the other.
    "    /sb sb sb sa sub 0.5 mul add _smx _min def",
    "    encl not { newpath sa _rc a1 a2 arc sb _rc a2 a1 arcn h fill } if",
    "    newpath sa _rc _mv0 0 360 arc h sb _rc _mv0 0 360 arc h eofill } ifelse end } def",
    "~123sn",
    "end",
    nullptr};

const char* const identityCMapLines[] = {
    "/CIDInit /ProcSet findresource begin",
    "10 dict begin",
    "  begincmap",
    "  /CIDSystemInfo 3 dict dup begin",
    "    /Registry (Adobe) def",
    "    /Ordering (Identity) def",
    "    /Supplement 0 def",
    "  end def",
    "  /CMapName /Identity-H def",
    "  /CMapVersion 1.000 def",
    "  /CMapType 1 def",
    "  1 begincodespacerange",
    "    <0000> <ffff>",
    "  endcodespacerange",
    "  1 begincidrange",
    "    <0000> <ffff> 0",
    "  endcidrange",
    "  endcmap",
    "  currentdict CMapName exch /CMap defineresource pop",
    "end",
    "10 dict begin",
    "  begincmap",
    "  /CIDSystemInfo 3 dict dup begin",
    "    /Registry (Adobe) def",
    "    /Ordering (Identity) def",
    "    /Supplement 0 def",
    "  end def",
    "  /CMapName /Identity-V def",
    "  /CMapVersion 1.000 def",
    "  /CMapType 1 def",
    "  /WMode 1 def",
    "  1 begincodespacerange",
    "    <0000> <ffff>",
    "  endcodespacerange",
    "  1 begincidrange",
    "    <0000> <ffff> 0",
    "  endcidrange",
    "  endcmap",
    "  currentdict CMapName exch /CMap defineresource pop",
    "end",
    "end",
    nullptr};

// Each line of the procedure set written at the level code, in order.
template <typename Use>
void forEachProcsetLine(int level, Use use) {
  const char levelChar = level <= psLevel1Sep ? '1' : level <= psLevel2Sep ? '2' : '3';
  const char kindChar = (level & 1) ? 's' : 'n';
  bool on = true;
  for (const char* const* line = procsetLines; *line; ++line) {
    if ((*line)[0] == '~') {
      on = std::strchr(*line + 1, levelChar) && std::strchr(*line + 1, kindChar);
      continue;
    }
    if (on) use(*line);
  }
}

}  // namespace

int psProcsetEntries(int level) {
  // Every definition the dictionary holds begins a line of its own (the
  // first line makes the dictionary itself).
  static const std::array<int, 6> entries = [] {
    std::array<int, 6> n{};
    for (int l = 0; l < 6; ++l)
      forEachProcsetLine(l, [&](const char* line) { n[(size_t)l] += line[0] == '/' && line != procsetLines[0]; });
    return n;
  }();
  return entries[(size_t)std::clamp(level, 0, 5)];
}

int psProcsetDictSize() {
  static const int size = std::atoi(procsetLines[0] + std::strlen("/PDF "));
  return size;
}

int psStateDictSize() {
  static const int size = std::atoi(procsetLines[1] + std::strlen("/_ds "));
  return size;
}

int psPageStateEntries(int level) {
  // _sti and the 13 names q copies (_ons); Tj and its kin: _tw _tstr _tn
  // _tcw _ax _ay _wx _wy; Tj1: _tax _tay _tx0 _ty0; images and masks: _ir
  // _imx _ih _iw _ix _ia _iv _ibuf, and _ib for grey images or _ib _ic
  // _imy _iy _ik for four planes.
  return level == psLevel1Sep ? 39 : 35;
}

void PSOutputDev::emitProcset() {
  printFormatted("%%BeginResource: procset PDF {0:s} 0\n", "2.00");
  forEachProcsetLine(level, [this](const char* line) {
    printText(line);
    printChar('\n');
  });
  printText("%%EndResource\n");
  if (level >= psLevel3) {
    for (const char* const* line = identityCMapLines; *line; ++line) {
      printText(*line);
      printChar('\n');
    }
  }
}
