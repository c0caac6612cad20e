// The game's packaged tables, loaded once per engine: the text table of every language
// and the enciphered weapon table.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/codec.h"
#include "platform/engine.h"

namespace ud {

/// The fifteen languages; the value is the language index used everywhere.
enum class LANGUAGE_KIND { en, kr, jp, zhhans, zhhant, pt, es, id, fr, de, it, ru, th, tr, vi };

struct WEAPON_DATA_CLASS {
  int Weapon_Index = 0;
  std::string Weapon_Name;
  std::string Weapon_Type;
  std::string Weapon_Reload_Kind;
};

struct TEXT_DATA_CLASS {
  int Index = 0;
  std::string Text_Data;
};

/// The tables of one engine, kept by it: two engines never share or race on them.
class ALLDATA {
 public:
  explicit ALLDATA(Engine& engine) : engine_(engine) {}
  /// The tables of `engine`.
  static ALLDATA& of(Engine& engine) { return engine.state<ALLDATA>(); }

  static constexpr int kLanguageCount = 15;
  /// The language codes, which are also the names of the language folders.
  static const std::array<std::string, kLanguageCount> Language_Kind;
  /// One table per language; absent until the first load, and the slots after a missing
  /// language stay absent.
  using TextTable = std::map<int, TEXT_DATA_CLASS>;
  std::optional<std::array<std::optional<TextTable>, kLanguageCount>> TEXT_DATA;
  /// The weapon table by weapon index. Play reads the weapon models instead; this is the
  /// packaged file's view, kept for the tools and checks.
  std::map<int, WEAPON_DATA_CLASS> WEAPON_DATA;
  static constexpr const char* kWeaponDataPath = "110_DataFile/encry_Weapon";

  /// Builds TEXT_DATA from the language files, in order, stopping at the first one that cannot
  /// be read (it and the later ones then show English). An entry whose "IDX" is no whole number
  /// in the range of int, that lacks "Text" or repeats an index ends its file with an error line.
  /// Fails, naming the file and its fault, when the English table cannot be read or has a faulty
  /// entry: there is nothing to fall back on then, and the game cannot start. Once the tables
  /// exist it builds nothing and gives the first build's answer again.
  Status Make_Text_Data_Init();
  /// Reads a plain JSON file whose root is a non-empty array; nothing when it is missing, not
  /// JSON, not an array or empty.
  std::optional<Json> Text_Data_Non_Decrypt_Load(const std::string& path);

  /// Adds the rows of the weapon file to WEAPON_DATA. Nothing to read (no file, null, an empty
  /// array) logs "무기 데이터 로드 실패" and leaves the table as it was; a file that does not
  /// decipher or parse, or a faulty row, logs the reason and keeps the rows added before it.
  Status Weapon_Data_Init();
  /// Reads an enciphered JSON file whose root is an array: nothing when it is missing, null or
  /// empty; an error when it does not decipher, is not JSON or holds no array.
  Result<std::optional<Json>> Text_Data_Load(const std::string& path);

  /// Forgets every table, so that the next load reads the files again.
  void Clear();

 private:
  /// Warns of a table that lacks texts English has; English lacking one of another table's makes
  /// the load's status an error.
  void Check_Text_Tables_Agree();
  Engine& engine_;
  Status s_Text_Data_Status;
};

/// A table index read leniently: a number or a string of decimal digits whose value is a whole
/// number in the range of int (7.0 is 7); nothing for 2.9, 1e300, 4294967296 or anything else.
std::optional<int> json_lenient_int(const Json& v);
/// A table value as text: a string as it is, null as "", anything else as its JSON text.
std::string json_lenient_text(const Json& v);

}  // namespace ud
