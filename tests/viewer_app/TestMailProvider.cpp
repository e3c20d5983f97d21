// A Simple MAPI provider for the viewer's Wine test: the message it is
// handed (subject, attachments) is written to the file named by the
// environment variable PG_TEST_MAIL_OUT, one field a line; the answer is
// success, or the code PG_TEST_MAIL_ANSWER gives.
#include <windows.h>
#include <mapi.h>

#include <cstdio>
#include <cstdlib>

extern "C" __declspec(dllexport) ULONG WINAPI MAPISendMail(LHANDLE, ULONG_PTR, lpMapiMessage message, FLAGS flags,
                                                            ULONG) {
  if (const char* answer = std::getenv("PG_TEST_MAIL_ANSWER")) return (ULONG)std::strtoul(answer, nullptr, 10);
  const char* out = std::getenv("PG_TEST_MAIL_OUT");
  if (!out || !message) return MAPI_E_FAILURE;
  FILE* f = std::fopen(out, "wb");
  if (!f) return MAPI_E_FAILURE;
  std::fprintf(f, "subject=%s\nflags=%lu\nfiles=%lu\n", message->lpszSubject ? message->lpszSubject : "",
               (unsigned long)flags, (unsigned long)message->nFileCount);
  for (ULONG i = 0; i < message->nFileCount; ++i)
    std::fprintf(f, "path=%s\nname=%s\n", message->lpFiles[i].lpszPathName ? message->lpFiles[i].lpszPathName : "",
                 message->lpFiles[i].lpszFileName ? message->lpFiles[i].lpszFileName : "");
  std::fclose(f);
  return SUCCESS_SUCCESS;
}
