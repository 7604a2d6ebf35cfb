#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/DocStream.h"
#include "model/XmlDoc.h"
#include "platform/FileIO.h"

// One compound file (the document, a fragment file): created and written
// stream by stream, or opened and read stream by stream. Failures throw Err
// with the name of the failed step; the caller decides what to show. A write
// that fails for a reason the system gives (a full disk, no permission, a
// read-only disk) says the reason in Russian with what was being written
// after the system's token: "диск заполнен (ENOSPC, запись потока «Plan»)".
//
// Stream names are UTF-8 here and UTF-16 in the file, as the format stores
// them; texts are written and read as the bytes given (Windows-1251 for
// everything the Windows program shares), except where a function says it
// converts.
//
// Writing never touches an existing file until Commit: CreateStorage writes
// into a temporary file in the target's folder, and Commit renames it over
// the target once every stream is in. Releasing without Commit throws the
// temporary file away.
//
// While a storage is open its file is locked with flock(2), exclusively, so
// a second opener in this or another process is refused, as the Windows
// program's exclusive sharing refuses it. The lock goes with Release (or the
// end of the process).
//
// The temporary file of a save is locked the same way while it is written.
// Opening or creating a file removes the temporary files in its folder whose
// lock is free: they were left by a save that was killed halfway.
class DocStorage {
public:
    DocStorage();
    ~DocStorage();  // releases whatever is open
    DocStorage(DocStorage&& other) noexcept;
    DocStorage& operator=(DocStorage&& other) noexcept;
    DocStorage(const DocStorage&) = delete;
    DocStorage& operator=(const DocStorage&) = delete;

    // Empty when the name may be written; otherwise the reason, in Russian.
    // Refused: empty names, more than 31 UTF-16 units, the characters
    // / \ : ! and names that equal a name already in `taken` ignoring case.
    static std::string CheckStreamName(std::string_view name,
                                       const std::vector<std::string>& taken = {});

    // --- writing a new file ---
    // Starts a new file for the path; any storage this object holds is
    // released first. Err when the temporary file cannot be made or the
    // target cannot be replaced, with the reason in words ("файл открыт
    // другим приложением", "это папка, а не файл").
    void CreateStorage(const std::string& path);
    // A stream holding these bytes. Reports by its result instead of
    // throwing: false when no file is being written, the name is refused or
    // taken, or the write failed (the reason in LastError()).
    bool CreateStream(const std::string& name, std::string_view bytes);
    // The bytes as they are. Err "Failed CreateStream" (no storage, name
    // refused: then the reason), "Failed WriteStream", "Failed Commit".
    void WriteStringStream(std::string_view bytes, const std::string& name);
    // A UTF-8 text stored as Windows-1251; as WriteStringStream.
    void WriteCStringStream(std::string_view text, const std::string& name);
    // The file's bytes into a stream of that name, unless a stream of exactly
    // that name is already stored (the picture is then shared and the file
    // is not opened). Err "Failed CreateStream", "Failed Write to StreamF",
    // "Failed Commit", or a Russian message when the file cannot be read.
    void CopyFileToStream(const std::string& filePath, const std::string& streamName);
    // The single "xml" stream of a fragment file: the declaration line and
    // Xml()'s lines, in Windows-1251.
    void WriteXmlStream();
    // Finishes the file and puts it in place of the target. Err with a
    // Russian message when anything failed, now or in an earlier write; the
    // target is then untouched and the temporary file removed.
    void Commit();

    // --- reading a file ---
    // Opens the file for reading; any storage this object holds is released
    // first. Err "Failed StgOpenStorage" when the file is missing, locked by
    // another opener, or not a sound compound file; LastError() then says
    // which, in Russian ("файл пустой").
    void OpenStorage(const std::string& path);
    // Opens a fragment file and reads its "xml" stream into Xml(), under a
    // lock other readers share. The storage stays open for OpenStream. Err "Failed StgOpenStorage",
    // "Failed OpenXmlStream", "Failed Read Xml".
    void OpenXmlFile(const std::string& path);
    // The stream's bytes. Err "Failed OpenWXmlStream", "Failed Read Xml".
    std::string ReadStringStream(const std::string& name);
    // The stream's Windows-1251 bytes as UTF-8 text. Err
    // "Failed OpenWCStringStream", "Failed Read CString".
    std::string ReadCStringStream(const std::string& name);
    // The stream read whole; a second call for the same name gives a clone
    // over the same bytes. Err "Failed OpenStream".
    DocStream OpenStream(const std::string& name);
    // Err "Failed CloneStream" for a null stream.
    DocStream CloneStream(const DocStream& stream) const;

    // Names of the streams of the open file, or of those written so far.
    // A stream the file's directory holds but that cannot be opened (its
    // size beyond the file's end) is listed too: reading it fails.
    std::vector<std::string> StreamNames() const;
    // Exact name, as the stored names are compared by the Windows program.
    bool HasStream(const std::string& name) const;
    // Whether the open file lists an element the reads would take for this
    // name (exactly, else ignoring case, as they look names up): one that is
    // listed but cannot be read is damaged, not missing.
    bool Lists(const std::string& name) const;

    // Closes everything: an uncommitted new file is thrown away, the lock is
    // dropped, the stream table and Xml()'s lines are emptied, the path
    // forgotten. Streams handed out keep their bytes.
    void Release();

    bool IsOpen() const;     // a file is being written or read
    bool IsWriting() const;  // a new file is being written (and not yet committed)
    const std::string& GetPath() const;
    // The file as it was read (OpenStorage, OpenXmlFile) or as Commit left it;
    // invalid otherwise. Emptied by Release.
    const platform::FileStamp& Stamp() const;
    // The reason of the last failure of CreateStream, or of opening a file.
    const std::string& LastError() const;
    XmlDoc& Xml();

private:
    struct Impl;
    // The state, made afresh when this object was moved from.
    Impl& State();

    std::unique_ptr<Impl> d_;
};
