// The document: it owns nothing but the number of its chart slot in the engine. Its
// constructor creates the chart (the first creation starts the engine); OnNewDocument loads
// the start-up settings, checks the data, sets the time and acts on the command line.
#pragma once

#include <string>

// Start-up status, read by the shutdown: 0 success; -1 no chart; -2 "startup" settings
// unreadable; -3 the comet elements were found on no data path; 1 start-up has not run.
extern int startup_status;

class CPorla8Doc {
  public:
    CPorla8Doc();
    ~CPorla8Doc() = default; // the chart is freed by the frame's destroy handler

    void Serialize() {}
    // 1 when start-up succeeded; 0 after the failure message.
    int OnNewDocument(const char* command_line);

    int chart_slot() const { return chart_slot_; }
    void set_chart_slot(int slot) { chart_slot_ = slot; }

  private:
    int chart_slot_;
};
