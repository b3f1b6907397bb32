#pragma once
// A resizable window that shows one picture or a video's poster frame, fitted to it, with
// the file's path as its title.
#include <QDialog>

class CCtrlPicView;

class CDlgPicView : public QDialog {
    Q_OBJECT
public:
    explicit CDlgPicView(QWidget* parent = nullptr);
    ~CDlgPicView() override;

    // The title becomes the path and the view loads the file; 0 when it cannot be decoded.
    int SetPicture(const QString& path);
    CCtrlPicView* View() const { return m_view; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CCtrlPicView* m_view;
};
