#pragma once
// Modbus RTU master (functions 3 and 16), device addressing by serial
// number through the serial-number table, and the address-assignment scans.
#include <cstddef>
#include <cstdint>

#include "device/Library.h"

namespace tqmb {

uint16_t crc16Step(uint16_t crc, uint8_t byte);
uint16_t crc16(const uint8_t* bytes, size_t count);

// One request/reply exchange. Function 3: byte count + 1, out = byte count
// and registers; function 16: 4, out = first register and count. -1 no
// port, -7 (or another port code) port lost and closed, -2 no/short/foreign
// reply, -3 CRC error, -4 exception (code in out[0]). data and out may alias.
int modbusTransaction(int address, int function, const uint8_t* data, int count, uint8_t* out, int outLen);

// Bus address 1 to 254 of a serial number, with its dock slot selected;
// kUnknownSerialNumber, -8, -7 (port closed) or -1 (no port).
int resolveDeviceAddress(const SerialNumber& sn);

int readRegisters(const SerialNumber& sn, int firstRegister, int words, uint8_t* dest, int dataLen);
// sent (optional) tells whether the request reached the bus.
int writeRegisters(const SerialNumber& sn, int firstRegister, const uint8_t* data, int dataLen, bool* sent = nullptr);

// The three address-assignment procedures; 4 with the serial number in out.
int scanSingleDevice(SerialNumber* out);
int scanDockSlot(int dock, SerialNumber* out);
int recheckSerialNumber(const SerialNumber& sn, SerialNumber* out);

// Closes the port the way a port failure inside the library does (logged).
void closePortAfterFailure();

}  // namespace tqmb
