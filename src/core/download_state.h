#pragma once

// The download state `etat_telechargement` ("IDLE", "DOWNLOADING", "PAUSED", "EXTRACTING"),
// shared by the UI thread and the install worker through a std::atomic.
enum class DownloadState { Idle, Downloading, Paused, Extracting };
