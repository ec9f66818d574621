// The test backend's server lives here.
