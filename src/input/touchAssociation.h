#pragma once

// Maps the known touch digitizers to the current screens again, by name.
void searchForHidToMonitorAssociations();
// Brings mouseResidesOnMonitor up to date from the live device tables.
void updateMouseMonitorAssignments();
// Brings hidDeviceDescriptionToMonitorDescriptionMap up to date likewise.
void populateHidDeviceDescriptionToMonitorDescriptionMap();
