// The toolkit-free engine behind the main window: device list, invoke table,
// request builders, packet processing, refresh and waits. The data links
// override the send path and the receive poll; the window is reached only
// through the roles of IEngineWindow.
#pragma once

#include <cstdint>
#include <string>

#include "bacnet/device_model.h"
#include "bacnet/engine_window.h"
#include "bacnet/invoke_table.h"

// Where a received frame was sent, as far as its link tells.
struct FrameDestination {
    const uint8_t* pIP = nullptr;   // 4 octets (BACnet/IP) or null
    bool bOwnIP = false;            // the link found pIP among the adapter's addresses
    int iPort = -1;                 // UDP port (BACnet/IP), -1 when not known
    const uint8_t* pMAC = nullptr;  // 6 octets (Ethernet; MS/TP: the station first) or null
};

class CBACnetEngine {
public:
    CBACnetEngine();
    virtual ~CBACnetEngine();
    CBACnetEngine(const CBACnetEngine&) = delete;
    CBACnetEngine& operator=(const CBACnetEngine&) = delete;

    // The one road out: frames the NPDU for the device's link, or for every
    // enabled link when pDevice is null. True when the frame went out.
    virtual bool SendPayload(CBACnetDevice* pDevice, const uint8_t* pNPDU, int iLength);
    // Hands every received NPDU to ProcessPacket2.
    virtual void ReceivePoll() {}
    // Processes one received NPDU. iNetworkType: 0 BACnet/IP, 1 Ethernet, 3 MS/TP.
    // pSourceIP: 4 octets in network order or null; pSourceMAC: 6 octets (MS/TP: the
    // station in the first) or null. The same as ProcessAddressedPacket without a
    // destination.
    void ProcessPacket2(NetworkType iNetworkType, const uint8_t* pNPDU, int iLength,
                        const uint8_t* pSourceIP, const uint8_t* pSourceMAC);
    // Waits for the answer to the invoke id; true when it arrived (or the engine
    // is closing), false on time-out.
    virtual bool WaitForResponce(uint8_t cInvokeID);

    // Request builders (user-interface thread only). Each returns false at once
    // while m_bClosing is set.
    // Global Who-Is on every enabled link.
    void SendWhoIs();
    // ReadProperty (or ReadPropertyMultiple when bMultiple) of one property of the
    // element, or of the device object without an element; true when answered.
    bool SendReadProperty(CBACnetDevice* pDevice, CBACnetElement* pElement, uint8_t cPropertyID,
                          bool bMultiple);
    // ReadProperty of one entry of the device's object list (index 0: the count);
    // true when sent, answered or not.
    bool GetDevicesObjects(CBACnetDevice* pDevice, uint16_t iArrayIndex);
    // ReadPropertyMultiple of all properties of the element; true when answered.
    bool SendReadAllProperties(CBACnetDevice* pDevice, CBACnetElement* pElement);
    // WriteProperty of the element's present value at the priority; true when
    // sent. sPropertyName must contain the name of present-value.
    bool SetElementAttribute(CBACnetDevice* pDevice, CBACnetElement* pElement,
                             const std::string& sPropertyName, float fValue, uint8_t cPriority);

    // Packet processing (user-interface thread only). As ProcessPacket2, with the
    // frame's destination: an answer not sent to this system is dropped (null: the
    // link does not tell). The frame is copied before anything is done with it.
    // Virtual so that link tests can record what the links hand on.
    virtual void ProcessAddressedPacket(NetworkType iNetworkType, const uint8_t* pNPDU, int iLength,
                                        const uint8_t* pSourceIP, const uint8_t* pSourceMAC,
                                        const FrameDestination* pDestination);
    // One property result from its context tag on; octets consumed, 0 when none.
    int ProcessPropertyIdentifier(const uint8_t* pData, int iLength, CBACnetDevice* pDevice,
                                  CBACnetElement* pElement);
    // Error, Reject and Abort PDUs from the octet after the PDU type on.
    void ProcessError(const uint8_t* pData, int iLength);
    void ProcessReject(const uint8_t* pData, int iLength);
    void ProcessAbort(const uint8_t* pData, int iLength);

    // Discovery, refresh and monitor polling (user-interface thread only).
    void RefreshData();
    bool GetDevicesInfo(CBACnetDevice* pDevice);
    bool GetDeviceObjectsUsing_array_index(CBACnetDevice* pDevice, uint32_t iFirst, uint32_t iLast);
    bool GetElementsInfo(CBACnetDevice* pDevice, CBACnetElement* pElement);
    bool GetElementsInfoAlternative(CBACnetDevice* pDevice, CBACnetElement* pElement);
    void PollMonitorList();

    // Deletes every device and frees every invoke id. Inside a running engine
    // procedure (which may hold records across its waits) the deletion waits for
    // the outermost one to end; meanwhile requests and loops stop as if closing.
    // The window hears OnDeviceListCleared when it is done.
    void ClearDeviceList();
    // True while an engine procedure runs (a deletion would be deferred).
    bool IsBusy() const { return m_iBusyDepth > 0; }
    // Closing, or a deferred clear pending: loops end, waits return.
    bool IsHalted() const { return m_bClosing || m_bClearPending; }
    // The pauses of the procedures; tests replace it. With m_bPumpPauses the
    // window's YieldToUI runs every few milliseconds of a pause.
    virtual void SleepMs(int iMilliseconds);
    // Sleeps until a link may have received something or iMilliseconds pass:
    // the response wait's pause between receive polls. Without links it is a
    // plain pause; the data links wait on their descriptors; tests replace it
    // to wait in fake time.
    virtual void WaitForInput(int iMilliseconds);
    // The response wait's longest pause between two receive polls (and two
    // yields to the window).
    static constexpr int kInputWaitMs = 10;
    // The monotonic clock of the response wait, in nanoseconds; tests replace it
    // (with SleepMs) to wait in fake time.
    virtual int64_t ReadClockNs() const;

    // Marks an engine procedure for the scope; the outermost end deletes the
    // graveyard's records and performs a deferred clear.
    class CBusyScope {
    public:
        explicit CBusyScope(CBACnetEngine& engine);
        ~CBusyScope();
        CBusyScope(const CBusyScope&) = delete;
        CBusyScope& operator=(const CBusyScope&) = delete;

    private:
        CBACnetEngine& m_Engine;
    };

    // The table is declared first so that it outlives the list, which releases
    // the slots of every device it deletes.
    CInvokeTable m_InvokeTable;
    CBACnetDeviceList m_DeviceList;
    // Keeps the records that other lists (the monitor table's) delete while an
    // engine procedure runs, until the outermost one ends.
    CRecordGraveyard m_Graveyard;
    bool m_bClosing = false;     // set at shut-down: requests fail, waits and loops end
    bool m_bPumpPauses = false;  // the window keeps painting during pauses

    // The window the engine tells what it learns; a do-nothing window while none
    // is attached (null attaches that).
    void AttachWindow(IEngineWindow* pWindow) { m_pWindow = pWindow ? pWindow : &m_NoWindow; }
    // Attaches the do-nothing window when pWindow is the one attached.
    void DetachWindow(const IEngineWindow* pWindow) {
        if (m_pWindow == pWindow) {
            m_pWindow = &m_NoWindow;
        }
    }
    bool HasWindow() const { return m_pWindow != &m_NoWindow; }
    // The attached window, one role at a time.
    IUIPump& UIPump() const { return *m_pWindow; }
    IWindowTimers& Timers() const { return *m_pWindow; }
    IDeviceTreeObserver& TreeObserver() const { return *m_pWindow; }
    ITreeCommands& TreeCommands() const { return *m_pWindow; }
    IFYIBoxes& Boxes() const { return *m_pWindow; }
    IProgressView& Progress() const { return *m_pWindow; }
    ISettingsOpener& Settings() const { return *m_pWindow; }
    IMonitorTableView& MonitorView() const { return *m_pWindow; }

    // Records the device in the device list (a record of another list, the
    // monitor table's, by its identity) and has the tree show it.
    TreeItem ShowDevice(CBACnetDevice* pDevice);
    // Records the element on the device, and the device as ShowDevice does, and
    // has the tree show the element. The tree shows objects of element types only.
    // A device of another list (the monitor table's) is replaced by the device
    // list's record of it: that one gets the element.
    TreeItem ShowElement(CBACnetDevice* pDevice, int32_t iObjectType, int32_t iInstance);
    // Stores the value read for the element, or for the device object without
    // one, and has the tree show it. For a record of another list (the monitor
    // table's) the device list's record of the same device and object gets the
    // value too, and the tree shows that one.
    void ShowProperty(CBACnetDevice* pDevice, CBACnetElement* pElement, uint8_t cPropertyID,
                      const std::string& sText);

private:
    // The records the tree's branch of the device (and of the element) stands on.
    CBACnetDevice* RecordDeviceOf(const CBACnetDevice& device);
    void RecordElementOf(CBACnetDevice* pDevice, int32_t iObjectType, int32_t iInstance);
    // The value under the element's property, or the device object's without an
    // element, and the records of its branch.
    void RecordProperty(CBACnetDevice* pDevice, CBACnetElement* pElement, uint8_t cPropertyID,
                        const std::string& sText);
    // True when the record belongs to m_DeviceList (not to the monitor table's list).
    bool IsListedDevice(const CBACnetDevice* pDevice) const;
    bool StillPolled(IMonitorTable* pTable, size_t d, const CBACnetDevice* pDevice, size_t e,
                     const CBACnetElement* pElement);

    IEngineWindow m_NoWindow;  // every operation does nothing
    IEngineWindow* m_pWindow = &m_NoWindow;
    int m_iBusyDepth = 0;
    bool m_bClearPending = false;
    int m_iRefreshDepth = 0;
    bool m_bIndexReadRunning = false;    // re-entry guard of the object-list index reads
    bool m_bMonitorPollRunning = false;  // re-entry guard of the monitor polling
};
