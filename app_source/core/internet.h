// The small HTTP clients of the scripts and the decoder of name=value replies. Problems are shown as
// plain messages (not counted as errors) and answered with false.
#pragma once

#include <string>

#include "platform/text_codec.h"

class CString;
class CStringList;

// Sends the text as a form-urlencoded POST body to the URL; on success the text is replaced by the reply.
bool HttpPost(CString& text, const char* url);
// Reads the URL and appends the reply to the text; headers are further request header lines (null for
// none).
bool HttpGet(CString& text, const char* url, const char* headers);
// Appends the names and values of a text of the form name=value&name=value (";" also ends a pair;
// "+" reads as a space, "%" and up to two hexadecimal digits as that byte) to the two lists, in order.
void DecodeUrlVariables(CStringList& names, CStringList& values, const char* text);
// A relative path as a URL path: every byte but the unreserved ones and "/" percent-encoded (UTF-8
// names stay UTF-8 underneath), so "#", "%", "?" and blanks reach the file they name.
std::string PercentEncodePath(const std::string& path);
