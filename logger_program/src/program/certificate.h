// The certificate of a logger's set-up: a boxed text written to "zkdlwtmp.txt" in the per-user
// data folder and opened in a text editor, from which the user prints it.
#ifndef ZKDLW_CERTIFICATE_H
#define ZKDLW_CERTIFICATE_H

#include <cstdio>
#include <ctime>
#include <string>

#include "port_slots.h"

// Reads the logger on the slot and writes and opens its certificate, dated now.
void PrintCertificate(PortSlot& slot, std::time_t now = std::time(nullptr));

// The title word: the first line of the version file (at most 11 characters), else "Z-KEL".
std::string CertificateTitleWord(const std::string& versionFile);

// Creates or truncates the certificate file; false when it cannot.
bool CreatePrintFile(std::FILE*& file);
// Writes the text and one line feed, every line feed stored as CR LF as in a text file.
bool WritePrintLine(std::FILE* file, const std::string& text);
bool WriteCertificateLine(const std::string& text);
void ClosePrintFileAndShow(std::FILE* file);

// Opens the text file in an editor, the second one when the first does not start.
void OpenTextFile(const std::string& path);

#endif
