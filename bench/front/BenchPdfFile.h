// A PDF of the objects given (numbered from 1, the first the catalog) in a
// temporary file named from a mkstemp template; the benchmarks' fixtures.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace benchpdf {

inline std::string writePdf(std::string nameTemplate, const std::vector<std::string>& objects) {
  const int fd = mkstemp(&nameTemplate[0]);
  if (fd < 0) abort();
  FILE* f = fdopen(fd, "wb");
  std::vector<long> offsets;
  fputs("%PDF-1.4\n", f);
  for (const std::string& body : objects) {
    offsets.push_back(ftell(f));
    fprintf(f, "%d 0 obj\n", (int)offsets.size());
    fwrite(body.data(), 1, body.size(), f);
    fputs("\nendobj\n", f);
  }
  const long xref = ftell(f);
  fprintf(f, "xref\n0 %d\n0000000000 65535 f \n", (int)offsets.size() + 1);
  for (long o : offsets) fprintf(f, "%010ld 00000 n \n", o);
  fprintf(f, "trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%ld\n%%%%EOF\n", (int)offsets.size() + 1, xref);
  fclose(f);
  return nameTemplate;
}

}  // namespace benchpdf
