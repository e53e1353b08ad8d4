/// @file
/// @brief Readers of laboratory instrument exports and column text files, and the semicolon export writer.
///
/// Files are read as UTF-8 (a byte-order mark is dropped) with any line end.
/// Numbers are read by one of three rules:
///  A: the current locale's format, then a French and then an English format
///     (the last two in the lenient style: signs before or after, parentheses,
///     currency symbol); a field that fails all three gives no value;
///  B: the French, then the English attempt of rule A;
///  C: the current locale's format only; a failure gives 0.
/// A missing file is not an error for most readers (see each one). A file that
/// exists but cannot be opened or read gives the failure result of the reader
/// (false, or its error text), never success.
#pragma once

#include <string>

#include "lumen/arrays/nested_vectors.hpp"

namespace lumen {

/// Semicolon export, optionally headed by a "SampleName" block: times and
/// intensities (replaced). Returns the sample name, "NameError" when there is
/// none, or "SizeError" when fewer than half of the data lines gave a time.
/// @param fn file name
/// @param _tabMinute the times (rule A); lines holding a single number get 0, 1, 2 … in turn
/// @param _tabIntensity the intensities (rule A, or rule B for a line with a single number)
/// @return the sample name, "NameError" (also for a missing or unreadable file, outputs emptied) or "SizeError"
std::string LectureARW(const std::string& fn, VD& _tabMinute, VD& _tabIntensity);
/// One "time;intensity" line per sample in the general number format with the
/// current decimal separator, CR LF line ends; an empty file when the lengths
/// differ. A file that cannot be created throws std::system_error.
/// @param fn file name, created or replaced
/// @param tabMinute the times
/// @param tabIntensity the intensities, as many as times
void SauvegardeARW(const std::string& fn, const VD& tabMinute, const VD& tabIntensity);

/// Columns `colonneX` and `colonneY` (0-based) of the lines after the first line
/// containing `StartTag` (from line 1 when it is empty), split by `sep`, read with
/// rule A. X and Y are emptied first. false when the start tag is missing.
/// @param fn file name
/// @param colonneX column of the x values
/// @param X the x values; fields that do not parse are skipped
/// @param colonneY column of the y values
/// @param Y the y values; fields that do not parse are skipped
/// @param StartTag text of the line after which the data start; empty: from line 1
/// @param sep field separator
/// @return true when read or the file is missing; false when the start tag is missing or the file cannot be read
bool LectureColonneFromFile(const std::string& fn, int colonneX, VD& X, int colonneY, VD& Y,
                            const std::string& StartTag, char sep);
/// The last two columns from the first line with a digit before its last
/// character, kept from the first x not below `timestart` (rule B). Writes
/// `timestart` and every kept x to "taille.txt" in the current directory, one
/// "%f " line each with a decimal point.
/// @param fn file name
/// @param X the x values kept, emptied first
/// @param Y the y values of the lines whose x is kept, emptied first
/// @param StartTag text of the line after which the data start; empty: from line 1
/// @param sep field separator
/// @param timestart smallest x kept
/// @return true when read or the file is missing; false when the start tag is missing or the file cannot be read
bool LectureColonneFromFile_format2(const std::string& fn, VD& X, VD& Y, const std::string& StartTag, char sep,
                                    double timestart);

/// @{
/// Thermogravimetry exports: initial mass M0 and the x, mass and derivative
/// columns. X is emptied first; Y and DY are appended to. false when a keyword
/// is missing or the mass line has too few fields.
///
/// FORMAT1: mass from the second ';' field of the "#SAMPLE MASS" line, then
/// ';' columns 1, 3 and 7 after "##Temp.".
/// @param fn file name
/// @param M0 receives the initial mass (rule C)
/// @param X the x values (rule A)
/// @param Y the masses (rule A)
/// @param DY the derivatives (rule A)
/// @return true when read or the file is missing; false as above or when the file cannot be read
bool LectureThermoGravitometrieFORMAT1(const std::string& fn, double& M0, VD& X, VD& Y, VD& DY);
/// FORMAT2: mass from the fifth ' ' field of the "Masse initiale" line, then
/// tab columns 1, 3 and 4 after "Index".
/// @param fn file name
/// @param M0 receives the initial mass (rule C)
/// @param X the x values (rule A)
/// @param Y the masses (rule A)
/// @param DY the derivatives (rule A)
/// @return true when read or the file is missing; false as above or when the file cannot be read
bool LectureThermoGravitometrieFORMAT2(const std::string& fn, double& M0, VD& X, VD& Y, VD& DY);
/// FORMAT3: mass from the "#SAMPLE:" line, then ';' columns 0, nbCol and
/// nbCol after "##Time" (Y and DY read the same column).
/// @param fn file name
/// @param M0 receives the initial mass (rule C): non-empty ' ' field 2 * nbCol of the "#SAMPLE:" line
/// @param X the x values (rule A)
/// @param Y the masses (rule A)
/// @param DY the values of the same column as Y (rule A)
/// @param nbCol column of the masses in the data lines; negative gives false
/// @return true when read or the file is missing; false as above or when the file cannot be read
bool LectureThermoGravitometrieFORMAT3(const std::string& fn, double& M0, VD& X, VD& Y, VD& DY, int nbCol);
/// @}

/// Acquisition export with a tab-separated header (sampling rate, data point
/// count, axis multipliers). X is emptied first; Y is appended to.
/// @param fn file name
/// @param X the x values: index of the line after the header times X multiplier / sampling rate (rate 0: 1)
/// @param Y the values of the lines that parse (rule A) times the Y multiplier; no more lines are read than the
///        data point count
/// @return true when read or the file is missing; false when a header keyword is missing or the file cannot be read
bool LectureASC(const std::string& fn, VD& X, VD& Y);

/// Tab-separated chromatography export: first column time, third intensity.
/// @param fn file name
/// @param _tabMinute the times (rule A), replaced
/// @param _tabIntensity the intensities: the rest of the line after the second tab (rule A), replaced
/// @return false when the file exists but cannot be read; true otherwise (a missing file empties the outputs)
bool LectureTXTCHROMELEONEXPORT(const std::string& fn, VD& _tabMinute, VD& _tabIntensity);

/// A matrix of numbers: one row per data line, appended to X. Prints the first
/// data line as "The string is: <line>" on standard output.
/// @param fn file name
/// @param X the rows, each holding the fields that parse (rule A)
/// @param StartTag text of the line after which the data start; empty: from line 1
/// @param sep field separator
/// @return true when read or the file is missing; false when the start tag is missing or the file cannot be read
bool LectureMaskFromTXTFile(const std::string& fn, V2D& X, const std::string& StartTag, char sep);

/// Temperature-programmed desorption export: first and last column (emptied
/// first). Returns the temperature range text, "T Range not defined", or ""
/// when the file or its keyword is missing.
/// @param fn file name
/// @param X the first column (rule A), read from the second line after the keyword up to a line of one field
/// @param Y the last column (rule A)
/// @return the keyword line from its 29th character with '/' removed, "T Range not defined" when that is empty, or ""
std::string LectureTXTTPDEXPORT(const std::string& fn, VD& X, VD& Y);

/// Two comma-separated channels after the line "CH1, CH2", with the sample index as x.
/// @param fn file name
/// @param tabX receives 0, 1, 2 … , one per y value
/// @param tabY the first channel (rule A), emptied first
/// @param tabY2 the second channel (rule A), emptied first
/// @return false when the file exists but cannot be read; true otherwise, also without the "CH1, CH2" line
bool LecturePVA(const std::string& fn, VD& tabX, VD& tabY, VD& tabY2);

} // namespace lumen
