# Build settings: every address, identifier and mode the launcher is built with.
# They reach the code through the generated header build_settings.h only.
set(VANTREL_UPDATE_SERVER "https://maj.kalimor-brumelis.example" CACHE STRING
    "Base address of the update server (https, no trailing slash)")
set(VANTREL_INVITE_URL "https://discord.gg/kalimor-brumelis" CACHE STRING
    "Community invite address opened by the community button")
set(VANTREL_DISCORD_CLIENT_ID "1180000000000000000" CACHE STRING
    "Discord application identifier of the presence")
set(VANTREL_MUTEX_NAME "Local\\\\VantrelLauncher.KalimorBrumelis.SingleInstance" CACHE STRING
    "Name of the Windows single-instance mutex")
option(VANTREL_PACKAGED "Packaged build (portable folder, bundle in resources) instead of development mode" OFF)
option(VANTREL_DISCORD_PRESENCE "Compile the Discord presence client in" ON)
set(VANTREL_CA_BUNDLE_NAME "cacert.pem" CACHE STRING
    "File name of the CA bundle shipped beside the packaged executable")
set(VANTREL_LAUNCHER_VERSION "0.0.9" CACHE STRING
    "The launcher's own version, compared with the version record's launcher_version")
set(VANTREL_LAUNCHER_PUBLIC_KEY "" CACHE STRING
    "Ed25519 public key (raw 32 bytes, standard base64) that a new launcher must be signed with; empty: no self-update")

# C++ spellings of the two switches for the generated header.
if(VANTREL_PACKAGED)
  set(VANTREL_PACKAGED_BOOL true)
else()
  set(VANTREL_PACKAGED_BOOL false)
endif()
if(VANTREL_DISCORD_PRESENCE)
  set(VANTREL_DISCORD_PRESENCE_BOOL true)
else()
  set(VANTREL_DISCORD_PRESENCE_BOOL false)
endif()
