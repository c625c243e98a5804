// Dialog texts that the unlock and the restore both show; code page 932 once compiled.
#pragma once

inline constexpr char kPathTooLongText[] = "保存先のパスが長すぎます。";
inline constexpr char kFolderCheckFailedText[] = "フォルダの確認に失敗しました。";
