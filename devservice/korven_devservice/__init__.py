"""Local account service for developing and testing the KORVEN client."""
