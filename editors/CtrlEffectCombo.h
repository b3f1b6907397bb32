#pragma once
// The effect picker: a drop-down list of the transitions of an effect manager, each entry with
// its display name and picture, optionally led by the random entry. The pictures come from one
// process-wide list built once from the built-in pictures and the preview pictures of the
// plug-in folder's transitions; every picker and the timeline share it.
#include "controls/CtrlComboBox.h"
#include "controls/ImageList.h"

#include <QString>

#include <map>

class CEffect;
class CEffectMgr;

class CCtrlEffectImgLst : public CImageList {
public:
    // Built-in pictures, images 0 to 3 in this order.
    static constexpr unsigned kPicRandom = 172;
    static constexpr unsigned kPicSlides = 171;
    static constexpr unsigned kPicNoPicture = 170;
    static constexpr unsigned kPicNoEffect = 169;

    // The process-wide list over the program's plug-in folder, built on the first call. It
    // holds plain images (no window-system resources), so it may outlive the application
    // object.
    static const CCtrlEffectImgLst& GetInstance();

    // A list over the transitions of the folder (the program's plug-in folder when empty):
    // the built-in pictures, then each transition's preview scaled to the image size with a
    // black frame. The folder's libraries are loaded by a manager of its own and freed again.
    explicit CCtrlEffectImgLst(const QString& pluginFolder = QString());

    // Image index of a built-in picture; -1 for any other number.
    int Lookup(unsigned pictureId) const;
    // The picture of an effect by reference name: the no-effect picture for an empty name,
    // the effect's own when the list has one, else the no-picture picture.
    int GetEffectImage(const QString& name) const;

private:
    std::map<unsigned, int> m_bitmapImages;
    std::map<QString, int> m_effectImages;
};

// A transition's preview picture as an image: null when the effect gives none or its
// description is not a usable picture (no pixels, sides outside 1 to 4096, rows shorter than
// the width).
QImage EffectPreviewImage(CEffect& effect);
bool HasEffectPreview(CEffect& effect);

class CCtrlEffectCombo : public CCtrlComboBox {
    Q_OBJECT
public:
    static constexpr unsigned kTextRandom = 10229;

    explicit CCtrlEffectCombo(QWidget* parent = nullptr);

    // Fills the list once: the random entry first when asked, then every transition of the
    // manager (null: the application's) in its order; images from the list given (null: the
    // process-wide one). Entry 0 is selected.
    void Create(bool withRandom, CEffectMgr* manager = nullptr, const CCtrlEffectImgLst* images = nullptr);

    bool HasRandomEntry() const { return m_withRandom; }
    CEffectMgr* GetEffectMgr() const { return m_manager; }
    // The effect of an entry; null for the random entry or an index outside the list.
    CEffect* GetEffect(int index) const;
    // The effect of the selected entry (null: random or none).
    CEffect* GetSelectedEffect() const { return GetEffect(currentIndex()); }
    // The entry of the effect with that reference name (case ignored), -1 when none.
    int FindEffect(const QString& name) const;

private:
    CEffectMgr* m_manager = nullptr;
    bool m_withRandom = false;
};
