#pragma once
// Snapshot undo: the whole document serialized into memory after every change. The undo
// list holds the newest snapshot first (the state the document is in) and keeps the given
// number of earlier ones; Undo moves snapshots to the redo list, Redo moves them back.
#include <cstdint>
#include <deque>
#include <memory>

class CArchive;
class CMemFile;

class CExtUndo {
public:
    static constexpr std::uint32_t kDefaultGrowBytes = 32768;
    static constexpr int kDefaultLevels = 4;

    explicit CExtUndo(int levels = kDefaultLevels, std::uint32_t growBytes = kDefaultGrowBytes);
    virtual ~CExtUndo();
    CExtUndo(const CExtUndo&) = delete;
    CExtUndo& operator=(const CExtUndo&) = delete;

    // Snapshots the current state as the newest undo step and drops the redo list.
    void Checkpoint();
    // Restores the previous snapshot; false when there is none (one snapshot or fewer).
    bool Undo();
    // Restores the snapshot left by the last Undo; false when there is none.
    bool Redo();

    bool CanUndo() const { return m_undoList.size() > 1; }
    bool CanRedo() const { return !m_redoList.empty(); }
    void ClearRedo();
    void ClearAll();

    int GetUndoCount() const { return static_cast<int>(m_undoList.size()); }
    int GetRedoCount() const { return static_cast<int>(m_redoList.size()); }
    int GetLevels() const { return m_levels; }

protected:
    void TakeSnapshot(CMemFile& file);
    void RestoreSnapshot(CMemFile& file);

    // Writes or reads the whole state.
    virtual void SerializeState(CArchive& ar) = 0;
    // Empties the state before a snapshot is read into it.
    virtual void DeleteState() = 0;

private:
    void DropOldest();

    std::deque<std::unique_ptr<CMemFile>> m_undoList; // newest first
    std::deque<std::unique_ptr<CMemFile>> m_redoList; // newest first
    std::uint32_t m_growBytes;
    int m_levels;
};
