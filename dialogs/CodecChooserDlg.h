#pragma once
// The codec dialog of the media conversion library: a list of the codecs it can write and
// a bit rate. The program installs it with mcl::SetCodecChooser at start-up.

#include "output/Mcl.h"

#include <QDialog>

class QListWidget;
class QSpinBox;

class CCodecChooserDlg : public QDialog {
    Q_OBJECT
public:
    CCodecChooserDlg(bool video, const std::vector<mcl::CodecInfo>& codecs, uint32_t current, int bitRate,
                     QWidget* parent = nullptr);

    uint32_t ChosenId() const;
    int ChosenBitRate() const;
    QListWidget* List() const { return m_list; }
    QSpinBox* BitRate() const { return m_rate; }

private:
    std::vector<mcl::CodecInfo> m_codecs;
    QListWidget* m_list;
    QSpinBox* m_rate;
};

// Shows the dialog modally.
class CCodecChooser : public mcl::ICodecChooser {
public:
    bool Choose(bool video, const std::vector<mcl::CodecInfo>& codecs, uint32_t& id, int& bitRate) override;
};
