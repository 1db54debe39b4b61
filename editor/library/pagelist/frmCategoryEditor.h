#pragma once
// The modal dialog in which a page category's name, description, icon and keywords are edited.
#include "core/controls/forms/classVorlaneForm.h"
#include "core/controls/forms/MiniIcons.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class tVorlaneCategory;
class tVorlaneProject;

class TfmCategoryEditor : public TVorlaneForm {
    Q_OBJECT
public:
    explicit TfmCategoryEditor(QWidget* owner = nullptr);
    ~TfmCategoryEditor() override;

    // Fills the controls from the category and shows the dialog; on OK writes them back and
    // returns true. Cancel leaves the category as it was. The caller saves the category.
    bool Execute(tVorlaneProject* project, tVorlaneCategory* category);
    // Fills the controls from the category, as Execute does before showing.
    void LoadFrom(const tVorlaneCategory& category);
    // Writes the controls into the category, as Execute does on OK.
    void StoreInto(tVorlaneCategory& category) const;

    QLineEdit* CatName = nullptr;
    QPlainTextEdit* Description = nullptr;
    QComboBox* CIcon = nullptr;
    QPlainTextEdit* GoodWords = nullptr;
    QPlainTextEdit* BadWords = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    TImageList Icons;
};
