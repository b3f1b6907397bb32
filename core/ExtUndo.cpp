/*
 * Keeps history as whole serialized copies moved between two deques. The front of m_undoList
 * mirrors the live state, so stepping back parks it on m_redoList and loads the one behind. That
 * holds only if Checkpoint follows every change and also records the starting state.
 */
#include "core/ExtUndo.h"

#include "core/Archive.h"
#include "core/ArchiveFile.h"

CExtUndo::CExtUndo(int levels, std::uint32_t growBytes) : m_growBytes(growBytes), m_levels(levels < 0 ? 0 : levels) {}

CExtUndo::~CExtUndo() = default;

void CExtUndo::Checkpoint()
{
    auto file = std::make_unique<CMemFile>(m_growBytes);
    // Serializing before either list is touched means an exception here leaves the history intact.
    TakeSnapshot(*file);
    // With 4 levels, five snapshots shrink to four and the push makes five again, enough for four
    // undos.
    DropOldest();
    m_undoList.push_front(std::move(file));
    ClearRedo();
}

void CExtUndo::DropOldest()
{
    // After the new snapshot is added the list holds the current state and m_levels earlier ones.
    while (static_cast<int>(m_undoList.size()) > m_levels)
        m_undoList.pop_back();
}

void CExtUndo::TakeSnapshot(CMemFile& file)
{
    file.SeekToBegin();
    CArchive ar(file, CArchive::store);
    SerializeState(ar);
    ar.Flush();
}

void CExtUndo::RestoreSnapshot(CMemFile& file)
{
    DeleteState();
    file.SeekToBegin();
    CArchive ar(file, CArchive::load);
    SerializeState(ar);
}

bool CExtUndo::Undo()
{
    if (m_undoList.size() <= 1)
        return false;
    m_redoList.push_front(std::move(m_undoList.front()));
    m_undoList.pop_front();
    RestoreSnapshot(*m_undoList.front());
    return true;
}

bool CExtUndo::Redo()
{
    if (m_redoList.empty())
        return false;
    std::unique_ptr<CMemFile> file = std::move(m_redoList.front());
    m_redoList.pop_front();
    DropOldest();
    m_undoList.push_front(std::move(file));
    RestoreSnapshot(*m_undoList.front());
    return true;
}

void CExtUndo::ClearRedo()
{
    m_redoList.clear();
}

void CExtUndo::ClearAll()
{
    // The live state loses its snapshot too, so Undo needs at least two new checkpoints.
    m_undoList.clear();
    ClearRedo();
}
