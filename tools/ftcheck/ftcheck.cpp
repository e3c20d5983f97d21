// Proves that FreeType is linked and working in this build: prints the
// library version and renders one glyph of the font file given.
#include <cstdio>
#include <ft2build.h>
#include FT_FREETYPE_H

int main(int argc, char** argv) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) {
    std::fprintf(stderr, "ftcheck: FreeType initialisation failed\n");
    return 1;
  }
  // Prints the version of the library linked at run time.
  FT_Int major, minor, patch;
  FT_Library_Version(lib, &major, &minor, &patch);
  std::printf("FreeType %d.%d.%d\n", major, minor, patch);
  int rc = 0;
  if (argc > 1) {
    FT_Face face;
    if (FT_New_Face(lib, argv[1], 0, &face)) {
      std::fprintf(stderr, "ftcheck: cannot load %s\n", argv[1]);
      rc = 1;
    } else {
      // A width of 0 takes the same value as the 48-pixel height.
      FT_Set_Pixel_Sizes(face, 0, 48);
      FT_UInt glyph = FT_Get_Char_Index(face, 'A');
      // Index 0 means the font has no 'A', so glyph 1 is tried instead.
      if (glyph == 0)
        glyph = 1;
      if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) {
        std::fprintf(stderr, "ftcheck: cannot render a glyph of %s\n", argv[1]);
        rc = 1;
      } else {
        const FT_Bitmap& bm = face->glyph->bitmap;
        long inked = 0;
        // Counts covered pixels, stepping rows by pitch, since a row's storage can exceed its
        // width.
        for (unsigned y = 0; y < bm.rows; ++y)
          for (unsigned x = 0; x < bm.width; ++x)
            inked += bm.buffer[y * bm.pitch + x] != 0;
        std::printf("%s: glyph %u is %ux%u pixels, %ld inked\n", face->family_name, glyph, bm.width, bm.rows, inked);
        // A rendered glyph with no ink fails the check with status 1.
        if (inked == 0) {
          std::fprintf(stderr, "ftcheck: the glyph has no ink\n");
          rc = 1;
        }
      }
      FT_Done_Face(face);
    }
  }
  // The library is released on every path, and rc carries any failure.
  FT_Done_FreeType(lib);
  return rc;
}
