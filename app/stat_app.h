// The application object: reads the configuration, lets the tosser reader fill in
// the message bases, makes the statistics of every area and keeps the data file.
#pragma once

#include <memory>
#include <string_view>

#include "config/stat_config.h"
#include "stats/data_file.h"

class StatApp {
 public:
  // Init: registers the stream factories, reads the configuration and, when it
  // could be read, loads the areas and the data file.
  explicit StatApp(std::string_view ConfigName);
  // Done: saves the data file (only when configured) and releases everything.
  virtual ~StatApp();
  StatApp(const StatApp&) = delete;
  StatApp& operator=(const StatApp&) = delete;

  // Starts the tosser reader named by the configuration's area-file type.
  virtual void LoadAreas();
  // Scans and reports every area in list order, each with fresh statistics.
  virtual void MakeStatistics();

  std::unique_ptr<StatConfig> Config;  // null when the configuration could not be read
  ::DataList DataList;
};

// The whole run of the program with its first argument (empty when there is none):
// banner, configuration, areas, statistics, data file. Everything it allocates is
// released before it returns. Returns the run's status: 0 when every area was
// reported, 1 when the configuration could not be read, 2 when an area could not
// be read or its output written, or the data file could not be written (the run
// still went on to the end). Only the native program exits with it.
int RunStatistics(std::string_view ConfigName);
