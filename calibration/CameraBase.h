#pragma once

#include <string>
#include <vector>

#include "orientation/CalibrationRecord.h"
#include "orientation/SimpleModelRecord.h"
#include "model/XmlDoc.h"

// The camera database "calibration.xml" of the user's data folder: one record
// per camera (make, model, serial) with its calibration and/or its simple
// model. Lookups answer from the text last read; every change rewrites the
// file whole, through a temporary file that is checked before it replaces the
// database, so a failed write never loses the database.
//
// Texts are UTF-8 here; the file is Windows-1251 with CR LF line ends (a
// character the code page lacks as a reference, "&#252;").
class CameraBase {
public:
    enum class LoadResult {
        Loaded,   // read and laid out as the program writes it
        Damaged,  // read, but not in the database layout: reported, and never rewritten
        Missing,  // cannot be opened: reported; the program must end
    };

    static constexpr const char* kDatabaseFile = "calibration.xml";
    static constexpr const char* kAppendTempFile = "calibration_tmp.xml";
    static constexpr const char* kReplaceTempFile = "calibrationTmp.xml";
    static constexpr const char* kUserCopyFile = "calibration_user.xml";
    // What CalibrationProblem says of a camera the database does not hold.
    static constexpr const char* kNotFoundText =
        "Фотоаппарат с данными параметрами в базе не обнаружен.";

    // UserDataFolder() + "source/".
    static std::string DefaultFolder();

    // First start: copies the database installed with the program into the
    // user's folder when the user has none. True when the user's database
    // exists afterwards. An existing database is never touched.
    static bool SeedUserDatabase();
    static bool SeedUserDatabase(const std::string& dataFolder, const std::string& userFolder);

    // Empty when make, model and serial may be stored; otherwise the reason,
    // to be shown to the user. Refused: texts without a visible character
    // (empty or blanks only), the characters
    // " < > & and control characters, and bytes that are not UTF-8. The
    // characters Windows-1251 lacks are stored as character references.
    static std::string CheckCameraNames(const std::string& make, const std::string& model,
                                        const std::string& serial);

    // Reads the database of the folder ('/' at the end optional) and reports
    // a missing or damaged file in a message box. See LoadStatus.
    explicit CameraBase(std::string folder = DefaultFolder());

    // The result of the reading at construction. Missing: the caller ends
    // the program with a non-zero exit code. Damaged: what could be read
    // answers the lookups; changes are refused while the file stays damaged.
    LoadResult LoadStatus() const { return loadStatus_; }

    const std::string& Folder() const { return folder_; }
    std::string DatabasePath() const { return folder_ + kDatabaseFile; }

    // Reads the given file into the tag list without any message. False when
    // it cannot be opened; the previous content then stays.
    bool Reload(const std::string& path);

    // Sorted by the bytes of the Windows-1251 texts, duplicates removed.
    // Records without a make, model or serial are left out, and so are those
    // with a calibration value out of its range (CalibrationLimits.h) or a
    // name without a visible character (they are reported as damage when the
    // database is read).
    std::vector<std::string> GetMakes() const;
    std::vector<std::string> GetModels(std::string make) const;
    std::vector<std::string> GetSerials(std::string make, std::string model) const;

    // The first record with exactly these three texts decides. The values
    // found are written even when some are missing or out of their range
    // (result false); hasMain tells whether that record carries a "main"
    // element.
    bool GetCalibration(std::string make, std::string model, std::string serial,
                        CalibrationRecord& record, bool& hasMain) const;
    // Empty when GetCalibration gives the camera; otherwise why not, for the
    // user: the camera is not in the database, a value is out of its range
    // (the field and the range named), or values are missing.
    std::string CalibrationProblem(const std::string& make, const std::string& model,
                                   const std::string& serial) const;
    bool GetSimpleModel(std::string make, std::string model, std::string serial,
                        SimpleModelRecord& record, bool& hasMain) const;

    // The first "main" record that has a model and a serial; true when it
    // also holds all seven simple-model values.
    bool GetMainCamera(std::string& make, std::string& model, std::string& serial,
                       SimpleModelRecord& record) const;

    // Appends a camera record (no duplicate test: the caller does it).
    // False, after a message, when the texts or a value are refused (the
    // field and its range named), the database is
    // damaged or cannot be read, or the new file cannot be written.
    bool AppendCamera(std::string make, std::string model, std::string serial,
                      const CalibrationRecord& record);

    // Writes new calibration values into every record whose make, model and
    // serial equal these texts exactly; the record's other lines are kept.
    // False, after a message, as AppendCamera, and when no record matches.
    bool ReplaceCalibration(std::string make, std::string model, std::string serial,
                            const CalibrationRecord& record);

private:
    std::vector<XmlRange> Cameras() const;
    // Empty when the record's names and the calibration values it holds can
    // be used; otherwise the first fault, the field and its range named.
    std::string RecordFault(XmlRange camera) const;
    bool IsUsable(XmlRange camera) const;
    bool FindCamera(const std::string& make, const std::string& model, const std::string& serial,
                    XmlRange& camera) const;
    bool StartChange(const std::string& make, const std::string& model, const std::string& serial,
                     const CalibrationRecord& record, std::string& bytes) const;
    bool ReadForChange(std::string& bytes) const;
    bool Commit(const std::string& bytes, const char* tempFile);

    std::string folder_;
    XmlDoc doc_;
    LoadResult loadStatus_ = LoadResult::Missing;
};
