#pragma once

// A prepared replacement of the application, handed to the application object by the updater.
// The application carries it out once, after the main window has closed (preferences written,
// database closed) and the event loop has ended; Cancel withdraws it.
class PendingUpdate
{
public:
    virtual ~PendingUpdate() = default;
    virtual void Cancel() = 0;
    // Starts the replacement unless it was cancelled.
    virtual void CarryOut() = 0;
};
