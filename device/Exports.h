/*
 * Declares the C entry points: a port session (list, open, close), logging, device discovery by
 * serial number, register reads and writes, word and bit helpers that work on register buffers,
 * and two background transfers whose progress is polled through the RemainingRecords calls.
 */
#pragma once
// The exported interface of TQMB: undecorated names, the standard Windows
// calling convention, plain integers, byte buffers and 8-bit strings.
#if defined(_WIN32)
#define TQ_API __stdcall
#else
#define TQ_API
#endif

extern "C" {
int TQ_API TQListCom(char* ouData, int inMaxDataLen);
int TQ_API TQInitCom(const char* inComPort);
int TQ_API TQCloseCom(void);
void TQ_API TQLog(const char* inFileName, int inFileSize);
void TQ_API TQAddLog(const char* inText);
int TQ_API TQScan(unsigned char* ouSN);
int TQ_API TQDockScan(unsigned char* ouSN, int inDockNum);
int TQ_API TQCheckSN(const unsigned char* inSN, unsigned char* ouSN);
int TQ_API TQGetProductInfo(int* ouProductType, int* ouNumberOfDocks);
int TQ_API TQRegisterWrite(const unsigned char* inSN, int inRegAddr, const unsigned char* inData, int inDataLen);
int TQ_API TQRegisterRead(const unsigned char* inSN, int inRegAddr, int inWordNb, unsigned char* ouData,
                          int inMaxDataLen);
int TQ_API TQGetWordFromBuffer(unsigned inWordNb, const unsigned char* inData);
int TQ_API TQSetWordIntoBuffer(unsigned inWordNb, unsigned inWordValue, unsigned char* ouData);
int TQ_API TQGetWordBitFromBuffer(unsigned inWordNb, unsigned inWordBitNb, const unsigned char* inData);
int TQ_API TQSetWordBitIntoBuffer(unsigned inWordNb, unsigned inWordBitNb, unsigned inWordBitValue,
                                  unsigned char* ouData);
int TQ_API TQMeasureTableRemainingRecords(void);
int TQ_API TQMeasureTableDownload(const unsigned char* inSN, const char* inFileName);
int TQ_API TQFirmwareRemainingRecords(void);
// Starts a background upload and returns its block count, or an error code when it cannot start;
// TQFirmwareRemainingRecords then reports progress and the final result.
int TQ_API TQFirmwareUpload(const unsigned char* inSN, const char* inFileName);
int TQ_API TQEnableCharge(int inEnable);
}
