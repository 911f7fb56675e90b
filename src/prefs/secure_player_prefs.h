#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "prefs/secure_key_config.h"
#include "platform/settings.h"

// Keeps the values of chosen settings enciphered in the settings store; the
// names stay in the clear. A static facade: Init binds it to the store and
// derives this installation's key. Main thread only.
class SecurePlayerPrefs {
public:
    // Name of the setting that holds this installation's key number.
    static constexpr const char* RAND_KEY = "abcdefgh";

    static void Init(plat::Settings& settings, const econ::SecureKeyConfig& config = {});
    // Forgets the store, the key and the flags: at shutdown, before the store
    // closes, and so that each test builds a fresh world.
    static void Release();
    static bool isInitialized();

    static void SetString(const std::string& key, const std::string& val);
    static void SetInt(const std::string& key, int val);
    static void SetFloat(const std::string& key, float val);
    static void SetBool(const std::string& key, bool val);

    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static int GetInt(const std::string& key, int defaultValue = 0);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    static bool GetBool(const std::string& key, bool defaultValue = false);

    static bool HasKey(const std::string& key);
    // Changes whenever what the getters answer may have: a value written,
    // the store or the keys bound anew.
    static uint64_t revision();
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    static bool Save();

    static void setLogErrorsEnabled(bool state);

    // Under the key in force; Encrypt gives "" when no valid key is in force
    // (no ciphertext is empty), Decrypt nullopt when the text does not decipher.
    static std::string Encrypt(const std::string& plainText);
    static std::optional<std::string> Decrypt(const std::string& encryptedString);

    // Rows of old name, new name, type ("int", "float", anything else is text).
    static void securePlayerPrefs(const std::vector<std::array<std::string, 3>>& keynames, bool deleteOldKeys);

    // Whether a usable 8-character key is in force (false before Init, or
    // when this installation's key number could not be read).
    static bool hasValidKey();

    // The text forms of stored numbers.
    static std::string floatText(float v);
    static std::optional<int> parseInt(const std::string& text);
    static std::optional<float> parseFloat(const std::string& text);

private:
    static std::optional<std::string> decryptLogged(const std::string& encryptedString);
    template <class T, class Parse>
    static T readNumber(const std::string& key, T defaultValue, Parse parse);
};
