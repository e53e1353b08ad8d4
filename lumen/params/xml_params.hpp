/// @file
/// @brief Reading parameters from an XML document, and asking about a file on disk.
///
/// The parameter readers never fail: a missing element, a missing attribute or
/// a text that does not parse gives "" for text, 0 for numbers and false for
/// flags. Numbers follow the C global locale's number format, read at each call.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ratio>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace lumen {

/// Every element of `doc` (at any depth below it) named exactly `TagName`, in
/// document order; empty when there is none.
/// @param doc the document or element searched (itself not included); a null node has none
/// @param TagName the element name, matched exactly
/// @return the elements found, in document order
std::vector<pugi::xml_node> GetTag(const pugi::xml_node& doc, const std::string& TagName);

/// The text of the attribute `AttributeName` of `elem`; "" when `elem` is a null
/// node, is not an element or lacks that attribute.
/// @param elem the element
/// @param AttributeName the attribute name, matched exactly
/// @return the attribute's text; "" when there is none
std::string GetAttribute(const pugi::xml_node& elem, const std::string& AttributeName);
/// No node at all: "".
/// @param elem null
/// @param AttributeName not used
/// @return ""
std::string GetAttribute(std::nullptr_t elem, const std::string& AttributeName);

/// @{
/// A 32-bit integer: optional white space around, one optional leading sign and
/// decimal digits. Anything else, a null pointer or a value outside the 32-bit
/// range gives 0.
/// @param str the text (for the pointer form, null gives 0)
/// @return the value; 0 when it does not parse
int GetIntFromStr(const char* str);
int GetIntFromStr(const std::string& str);
/// @}

/// @{
/// A double in the current locale's format: optional white space around, one
/// optional leading sign, digits with the locale's decimal separator and group
/// separators, and an exponent. Anything else or a null pointer gives 0.0.
/// @param str the text (for the pointer form, null gives 0.0)
/// @return the value; 0.0 when it does not parse
double GetDoubleFromStr(const char* str);
double GetDoubleFromStr(const std::string& str);
/// @}

/// @{
/// The attribute of the first element named `TagName` ("" when there is none).
/// @param doc the document or element searched
/// @param TagName the element name
/// @param AttributeName the attribute name
/// @return the attribute's text; "" when there is none
std::string GetStrFromTagAttribute(const pugi::xml_node& doc, const std::string& TagName,
                                   const std::string& AttributeName);
/// The attribute of the first element named `TagName` as a 32-bit integer, read as GetIntFromStr does.
/// @param doc the document or element searched
/// @param TagName the element name
/// @param AttributeName the attribute name
/// @return the value; 0 when missing or when it does not parse
int GetIntFromTagAttribute(const pugi::xml_node& doc, const std::string& TagName, const std::string& AttributeName);
/// The attribute of the first element named `TagName` as a double, read as GetDoubleFromStr does.
/// @param doc the document or element searched
/// @param TagName the element name
/// @param AttributeName the attribute name
/// @return the value; 0.0 when missing or when it does not parse
double GetDoubleFromTagAttribute(const pugi::xml_node& doc, const std::string& TagName,
                                 const std::string& AttributeName);
/// @}
/// true only when the attribute's text is exactly "true".
/// @param doc the document or element searched
/// @param TagName the element name
/// @param AttributeName the attribute name
/// @return true when the text is "true"; false otherwise, also when missing
bool GetBoolFromTagAttribute(const pugi::xml_node& doc, const std::string& TagName, const std::string& AttributeName);

/// @{
/// A file time stamp: an instant with a resolution of 100 ns. Convert it to local
/// time for display (std::chrono::zoned_time or localtime).
using FileTicks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
using FileDate = std::chrono::time_point<std::chrono::system_clock, FileTicks>;
/// @}

/// The zero file time, 1601-01-01 00:00 UTC, given for a file that does not exist.
/// @return 1601-01-01 00:00 UTC
FileDate ZeroFileTime();

/// @{
/// true when `fn` is an existing regular file that this process can open for
/// reading and that no other open descriptor refers to, in this or any other
/// process (the open is exclusive). false when the file is missing, cannot be
/// opened, or is open elsewhere in any mode. A name that is not a well-formed
/// path (empty, null, holding a NUL character, or too long) throws
/// std::filesystem::filesystem_error.
/// @param fn the file name
/// @return true when the file can be opened for reading and is open nowhere else; false otherwise
bool FileIsAccessible(const std::string& fn);
bool FileIsAccessible(const char* fn);
/// @}

/// @{
/// The file's last-write time stamp; the zero file time when the file does not
/// exist, the current time when the time cannot be read otherwise (no rights
/// to the folder, an input/output error). Ill-formed names throw as above.
/// @param fn the file name
/// @return the last-write time; the zero file time when missing, the current time when unreadable
FileDate GetFileDate(const std::string& fn);
FileDate GetFileDate(const char* fn);
/// @}

/// @{
/// true when the file's last-write time stamp, read as GetFileDate does, equals
/// `Date`; false when it differs or cannot be read. Ill-formed names throw.
/// @param fn the file name
/// @param Date the time stamp expected
/// @return true when the file's time stamp equals Date; false otherwise
bool FileDateOK(const std::string& fn, FileDate Date);
bool FileDateOK(const char* fn, FileDate Date);
/// @}

namespace detail {
// true when a descriptor other than `ownFd` of this process refers to the file
// (dev, ino), found by looking at the open descriptors of every process that
// /proc lets us inspect.
bool FileOpenElsewhereByProcScan(std::uint64_t dev, std::uint64_t ino, int ownFd);
} // namespace detail

} // namespace lumen
