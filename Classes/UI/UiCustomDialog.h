#pragma once
// Constants of the custom dialogs: the picture of their dark backgrounds.
class UiCustomDialog {
public:
    UiCustomDialog() = delete;
    static const char* const _gray_path;  // "common/ui/msgBox/bg_black.png"
};
